#include "FileBytes.h"
#include "Messages.h"
#include "files/Exercise.h"
#include "files/FileCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>

// Makes the node a row is about.
using MakeNode = std::function<bool(const QString &path)>;
Q_DECLARE_METATYPE(MakeNode)

namespace {
// Set in the copy of this program that a test runs apart (a private mount namespace, or fewer
// privileges): that copy does the work, the first one reads its report.
const char *const apart = "PID_TEST_APART";

mode_t KindOf(const QString &path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// Root's way past file permissions, taken from this process for good.
bool DropPermissionOverride() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        data[cap / 32].effective &= ~(1u << (cap % 32));
        data[cap / 32].permitted &= ~(1u << (cap % 32));
    }
    return syscall(SYS_capset, &header, data) == 0;
}

// The test function `name` run by a copy of this program, under `launcher` if given. Skips when
// the copy skipped or could not start, fails with its output when it failed.
void RunApart(const char *name, const QStringList &launcher = {}) {
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(apart), QStringLiteral("1"));
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = launcher;
    args << QCoreApplication::applicationFilePath() << QString::fromLatin1(name);
    copy.start(args.takeFirst(), args);
    QVERIFY(copy.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(copy.readAll());
    if (!out.contains(QStringLiteral("Totals:")))
        QSKIP(qPrintable(QStringLiteral("not permitted here: ") + out.trimmed()));
    if (out.contains(QStringLiteral("SKIP   :")))
        QSKIP(qPrintable(out.section(QStringLiteral("SKIP   : "), 1).section(u'\n', 0, 0)));
    QVERIFY2(copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0, qPrintable(out));
}

// A copy's launcher that gives it mounts of its own: what it mounts stays out of this machine's.
const QStringList ownMounts = {QStringLiteral("unshare"), QStringLiteral("-m"),
                               QStringLiteral("--propagation"), QStringLiteral("private")};

// A tmpfs of 64 KiB over `folder` for as long as it lives, when the system lets it be mounted.
class SmallDisk {
public:
    explicit SmallDisk(const QString &folder)
        : where(QFile::encodeName(folder)),
          mounted(mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k") == 0) {}
    ~SmallDisk() {
        if (mounted)
            umount2(where.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    const QByteArray where;
    const bool mounted;
};
} // namespace

class FileCommandsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    bool isApart() const { return qEnvironmentVariableIsSet(apart); }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void namesThatAreNotFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<MakeNode>("make");
        QTest::addColumn<QString>("cause");
        using Make = MakeNode;
        const auto encoded = [](const QString &p) { return QFile::encodeName(p); };
        QTest::addRow("a folder") << QStringLiteral("dossier.pid")
                                  << Make([](const QString &p) { return QDir().mkdir(p); })
                                  << Texts::saveOverFolder;
        QTest::addRow("a FIFO") << QStringLiteral("tube.csv") << Make([=](const QString &p) {
            return mkfifo(encoded(p).constData(), 0644) == 0;
        }) << Texts::saveOverFifo;
        QTest::addRow("a device") << QStringLiteral("peripherique.png")
                                  << Make([=](const QString &p) {
                                         return mknod(encoded(p).constData(), S_IFCHR | 0666,
                                                      makedev(1, 3)) == 0;
                                     })
                                  << Texts::saveOverDevice;
        QTest::addRow("a link to a FIFO")
            << QStringLiteral("lien.svg") << Make([=](const QString &p) {
                   const QString fifo = p + QStringLiteral(".fifo");
                   return mkfifo(encoded(fifo).constData(), 0644) == 0 && QFile::link(fifo, p);
               })
            << Texts::saveOverFifo;
        QTest::addRow("a loop of links")
            << QStringLiteral("boucle.pdf") << Make([](const QString &p) {
                   return QFile::link(p + QStringLiteral(".b"), p) &&
                          QFile::link(p, p + QStringLiteral(".b"));
               })
            << Texts::saveLinkLoop;
    }

    // Saved over, each would become a regular file: refused, and left as it was.
    void namesThatAreNotFiles() {
        QFETCH(QString, name);
        QFETCH(MakeNode, make);
        QFETCH(QString, cause);
        const QString path = dir.filePath(name);
        if (!make(path))
            QSKIP("this node cannot be made here");
        const mode_t kind = KindOf(path);
        const QString error = SaveFileSafely(path, QByteArray("nouveau\n"));
        QVERIFY2(error.contains(QStringLiteral("« %1 »").arg(name)) && error.contains(cause),
                 qPrintable(error));
        QCOMPARE(KindOf(path), kind);
        QCOMPARE(QDir(dir.path())
                     .entryList({name + QStringLiteral("*")},
                                QDir::System | QDir::AllEntries | QDir::NoDotAndDotDot)
                     .size(),
                 kind == S_IFLNK ? 2 : 1); // no temporary file left behind
    }

    void refusalsNameTheirCauseInFrench_data() {
        QTest::addColumn<QString>("name"); // in the test's folder
        QTest::addColumn<bool>("content"); // whether the file's content can be made
        QTest::addColumn<QString>("message");
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("causes")));
        const QString folder = QDir::toNativeSeparators(dir.filePath(QStringLiteral("causes")));
        const QString missing = folder + QStringLiteral("/absent");
        QTest::addRow("a folder that does not exist")
            << QStringLiteral("absent/donnees.csv") << true
            << Texts::cannotSave.arg(QStringLiteral("donnees.csv"),
                                     Texts::saveNoFolder.arg(missing));
        const QString longName = QString(300, u'n') + QStringLiteral(".pid");
        QTest::addRow("a name too long")
            << longName << true
            << Texts::saveFailed.arg(longName, folder) + u'\n' + Texts::nameTooLong;
        QTest::addRow("a picture not drawn")
            << QStringLiteral("image.pdf") << false
            << Texts::saveFailed.arg(QStringLiteral("image.pdf"), folder) + u'\n' +
                   Texts::saveStepContent;
    }

    // The whole message is the program's own: never the system's English words behind it.
    void refusalsNameTheirCauseInFrench() {
        QFETCH(QString, name);
        QFETCH(bool, content);
        QFETCH(QString, message);
        const QDir folder(dir.filePath(QStringLiteral("causes")));
        const QString error = SaveFileSafely(folder.filePath(name), [content](QIODevice &out) {
            return out.write("t (s),Y (sortie)\n") > 0 && content;
        });
        QCOMPARE(error, message);
        QCOMPARE(folder.entryList(QDir::Files).size(), 0); // no temporary file left behind
    }

    // A file its owner cannot write is named as such, not its folder.
    void aReadOnlyFile() {
        if (!isApart())
            return RunApart("aReadOnlyFile");
        QVERIFY(DropPermissionOverride());
        const QString path = dir.filePath(QStringLiteral("lecture-seule.pid"));
        QVERIFY(WriteAll(path, "ancien exercice\n"));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
        const QString error = SaveFileSafely(path, QByteArray("nouveau\n"));
        QCOMPARE(error, Texts::cannotSave.arg(QStringLiteral("lecture-seule.pid"),
                                              Texts::saveReadOnlyFile));
        QCOMPARE(ReadAll(path), QByteArray("ancien exercice\n"));
    }

    // An exercise its owner cannot read: the cause in French, not the system's words.
    void anUnreadableExercise() {
        if (!isApart())
            return RunApart("anUnreadableExercise");
        QVERIFY(DropPermissionOverride());
        const QString path = dir.filePath(QStringLiteral("illisible.pid"));
        QVERIFY(WriteAll(path, "[exercice]\nversion = 1\n"));
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        const ExerciseRead read = ReadExercise(path);
        QVERIFY(!read.exercise);
        QCOMPARE(read.fault.message, Texts::readFailed.arg(Texts::readNotPermitted));
    }

    // On a full disk each write fails, or only the flush at the end: either way the old file
    // stays whole and the message says why. A small tmpfs, mounted where only a copy of this
    // program sees it.
    void aFullDisk() {
        if (!isApart())
            return RunApart("aFullDisk", ownMounts);
        QTemporaryDir disk;
        QVERIFY(disk.isValid());
        const SmallDisk small(disk.path());
        if (!small.mounted)
            QSKIP("a tmpfs cannot be mounted here");
        const QString path = disk.filePath(QStringLiteral("exercice.pid"));
        const QByteArray old = "ancien exercice\n";
        QVERIFY(WriteAll(path, old));
        {
            QFile filler(disk.filePath(QStringLiteral("remplissage")));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size()) {
            }
        }
        const struct {
            const char *what;
            std::function<bool(QIODevice &)> write;
        } saves[] = {
            {"a small file, written at the flush",
             [](QIODevice &out) { return out.write("t (s),Y (sortie)\n0,0\n") > 0; }},
            {"a large file, written as it goes",
             [](QIODevice &out) {
                 const QByteArray row = "0.01,0.5\n";
                 for (int i = 0; i < 20000; ++i)
                     if (out.write(row) != row.size())
                         return false;
                 return true;
             }},
        };
        for (const auto &save : saves) {
            const QString error = SaveFileSafely(path, save.write);
            QVERIFY2(error == Texts::saveFailed.arg(QStringLiteral("exercice.pid"),
                                                    QDir::toNativeSeparators(disk.path())) +
                                  u'\n' + Texts::diskFull,
                     qPrintable(QString::fromLatin1(save.what) + u'\n' + error));
            QCOMPARE(ReadAll(path), old);
            QCOMPARE(QDir(disk.path()).entryList(QDir::Files).size(), 2);
        }
    }

    // On a disk mounted read-only, for a new file and over an old one: the folder's state, then
    // the system's cause, both in French.
    void aReadOnlyDisk() {
        if (!isApart())
            return RunApart("aReadOnlyDisk", ownMounts);
        QTemporaryDir disk;
        QVERIFY(disk.isValid());
        const SmallDisk small(disk.path());
        if (!small.mounted)
            QSKIP("a tmpfs cannot be mounted here");
        const QString old = disk.filePath(QStringLiteral("ancien.pid"));
        QVERIFY(WriteAll(old, "ancien exercice\n"));
        QVERIFY(mount(nullptr, small.where.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) ==
                0);
        const QString folder = QDir::toNativeSeparators(disk.path());
        QCOMPARE(SaveFileSafely(disk.filePath(QStringLiteral("nouveau.pid")), QByteArray("n\n")),
                 Texts::cannotSave.arg(QStringLiteral("nouveau.pid"),
                                       Texts::saveFolderNotWritable.arg(folder)) +
                     u'\n' + Texts::readOnlyDisk);
        QCOMPARE(SaveFileSafely(old, QByteArray("n\n")),
                 Texts::cannotSave.arg(QStringLiteral("ancien.pid"), Texts::saveReadOnlyFile) +
                     u'\n' + Texts::readOnlyDisk);
        QCOMPARE(ReadAll(old), QByteArray("ancien exercice\n"));
    }
};

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    FileCommandsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FileCommands_t.moc"
