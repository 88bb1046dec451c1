#pragma once

#include <QString>

class QMessageBox;

// What a second launch shows when the client already running on the same home folder does not
// answer its call: one short notice, after which the launch ends without touching a kept file.
namespace AlreadyRunningNotice {

QString text();
// The notice box, built and not shown; the caller owns it.
QMessageBox *build();
// Shows the notice and returns once the user has closed it.
void exec();

} // namespace AlreadyRunningNotice
