// Draws the program's scalable icon at the PNG sizes of the icon theme, at build time:
//
//   icon_render ICON.svg NAME OUT_DIR SIZE...   writes OUT_DIR/<SIZE>x<SIZE>/apps/NAME.png for each size
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

namespace {

// Returns the failing exit code, so main() can report an error and leave in one statement.
int fail(const QString &message)
{
    std::fprintf(stderr, "icon_render: %s\n", qPrintable(message));
    return EXIT_FAILURE;
}

} // namespace

int main(int argc, char **argv)
{
    // No window is opened and drawing goes to a QImage, so the build machine needs no display.
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    // Three fixed arguments and at least one size.
    if (args.size() < 4)
        return fail(QStringLiteral("usage: icon_render ICON.svg NAME OUT_DIR SIZE..."));
    QSvgRenderer renderer(args.at(0));
    if (!renderer.isValid())
        return fail(QStringLiteral("cannot read %1").arg(args.at(0)));
    const QString &name = args.at(1);
    const QDir out(args.at(2));
    for (const QString &sizeText : args.mid(3)) {
        bool ok = false;
        // A text such as "48px" fails as a whole. Sizes handled before a bad one stay written.
        const int size = sizeText.toInt(&ok);
        if (!ok || size <= 0)
            return fail(QStringLiteral("not a size: %1").arg(sizeText));
        // The single argument fills both places: 48 gives "48x48/apps".
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!out.mkpath(folder))
            return fail(QStringLiteral("cannot make %1").arg(out.filePath(folder)));
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, and the icon need not cover them all.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        // Ends the drawing before the image is read for saving.
        painter.end();
        const QString path = out.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        if (!image.convertToFormat(QImage::Format_ARGB32).save(path, "png"))
            return fail(QStringLiteral("cannot write %1").arg(path));
    }
    return EXIT_SUCCESS;
}
