/*
 * Builds and shows the right-to-left notice that the client is already open. exec() takes its box
 * from build() and owns it, so the box is destroyed when exec() returns.
 */
#include "app/already_running_notice.h"

#include <QMessageBox>
#include <memory>

namespace AlreadyRunningNotice {

QString text()
{
    return QStringLiteral("تارویو از پیش باز است.");
}

QMessageBox *build()
{
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Tarvio"), text(), QMessageBox::Ok);
    box->setObjectName(QStringLiteral("alreadyRunningNotice"));
    box->setLayoutDirection(Qt::RightToLeft);
    box->setTextFormat(Qt::PlainText);
    return box;
}

void exec()
{
    const std::unique_ptr<QMessageBox> box(build());
    box->exec();
}

} // namespace AlreadyRunningNotice
