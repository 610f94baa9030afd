// Keeps window forms as Qt Designer writes them.
//
//   tessara_ui_format FILE...           rewrite each file in Designer's layout
//   tessara_ui_format --check FILE...   list the files not in it, exit 1 if any
//
// A file already in that layout is not touched.

#include "ui_form_writer.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>

using tessara::ui_format::designer_form;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList files = app.arguments().mid(1);
    const bool check = !files.isEmpty() && files.front() == QStringLiteral("--check");
    if (check) files.pop_front();
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: tessara_ui_format [--check] FILE.ui...\n");
        return 2;
    }
    int rc = 0;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(file.errorString()));
            rc = 1;
            continue;
        }
        const QByteArray before = file.readAll();
        file.close();
        const auto form = designer_form(before);
        if (!form.error.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(form.error));
            rc = 1;
            continue;
        }
        if (form.text == before) continue;
        if (check) {
            std::printf("not as Qt Designer writes it (run tessara_ui_format on it): %s\n", qPrintable(path));
            rc = 1;
            continue;
        }
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(form.text) != form.text.size() || !out.commit()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(out.errorString()));
            rc = 1;
        }
    }
    return rc;
}
