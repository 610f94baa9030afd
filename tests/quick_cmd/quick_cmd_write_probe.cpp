// Writes a quick-command file under a file-size limit, to show what a failing
// write leaves behind:  quick_cmd_write_probe <limit in bytes, 0 = none> <path>
// Prints the error and exits 1 when the write fails, 0 when it succeeds.
#include "models/quick_command_file.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <limit> <path>\n", argv[0]);
        return 2;
    }
    const long limit = std::strtol(argv[1], nullptr, 10);
    if (limit > 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
        const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        if (setrlimit(RLIMIT_FSIZE, &size) != 0) {
            std::perror("setrlimit");
            return 2;
        }
    }
    QCoreApplication app(argc, argv);
    QList<tessara::QuickCommandRecord> records;
    for (int i = 0; i < 50; ++i) {
        records.append({QStringLiteral(">COMMAND_%1=?\\r\\n").arg(i), QStringLiteral("Button %1").arg(i), false, true});
    }
    try {
        tessara::QuickCommandFile::write(QString::fromLocal8Bit(argv[2]), records);
    } catch (const tessara::QuickCommandFileError& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    std::printf("written\n");
    return 0;
}
