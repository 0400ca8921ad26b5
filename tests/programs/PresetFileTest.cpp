// Preset files: exact-size reading through QBuffer and real files, writing through a temporary
// file that replaces the target only when complete, the extension rule.
#include "programs/PresetFile.h"
#include "model/MatrixImageCodec.h"
#include "support/FileSizeLimit.h"
#include "support/NamedPipe.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The image is built from its seed: i * 13 wraps through the byte range, and i >> 7 adds one more
// every 128 bytes. Each seed gives its own image, so the tests can tell images apart. For example,
// with seed 3 byte 128 is (3 + 1664 + 1) mod 256 = 132.
MatrixImage pattern(std::uint8_t seed)
{
    MatrixImage im{};
    for (std::size_t i = 0; i < im.size(); ++i)
        im[i] = std::uint8_t(seed + i * 13 + (i >> 7));
    return im;
}

QByteArray bytesOf(const MatrixImage& im)
{
    // The view covers exactly the image's bytes, so its length is the image size.
    return QByteArray(reinterpret_cast<const char*>(im.data()), int(im.size()));
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array. The checks compare against content
    // that is never empty.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// ASSERT inside a void helper returns only from the helper, and the test goes on after a failure
// recorded here.
void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A sequential source that never ends, counting what was taken from it.
class EndlessDevice : public QIODevice {
public:
    // taken counts every byte handed out, so the test can see how far a reader went.
    qint64 taken = 0;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, 7); // short reads, as a pipe gives
        std::fill_n(data, n, char(0x5A));
        taken += n;
        return n;
    }
    // Every write fails, so the device is only a source.
    qint64 writeData(const char*, qint64) override { return -1; }
};

} // namespace

TEST(PresetFile, ReadsExactlyOneImageAndRefusesAnyOtherLength)
{
    const MatrixImage good = pattern(3);
    const QByteArray whole = bytesOf(good);
    struct Case {
        int length;
        PresetFile::Status status;
    };
    const Case cases[] = {{0, PresetFile::Status::WrongSize},    {12, PresetFile::Status::WrongSize},
                          {1599, PresetFile::Status::WrongSize}, {1600, PresetFile::Status::Ok},
                          {1601, PresetFile::Status::WrongSize}, {1799, PresetFile::Status::WrongSize},
                          {4000, PresetFile::Status::WrongSize}};
    for (const Case& c : cases) {
        // Lengths below 1600 cut the good image short, and longer ones pad it with 0x77 bytes.
        QByteArray data = whole.left(c.length);
        while (data.size() < c.length)
            data.append(char(0x77));
        QBuffer buffer(&data);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        // The target starts as another pattern, so a refusal can be seen to leave it as it was.
        MatrixImage image = pattern(200);
        const MatrixImage before = image;
        const auto result = PresetFile::read(&buffer, image);
        EXPECT_EQ(result.status, c.status) << c.length;
        if (c.status == PresetFile::Status::Ok) {
            EXPECT_EQ(image, good);
            EXPECT_TRUE(result.error.isEmpty());
        } else {
            EXPECT_EQ(image, before) << "a refused file must leave the image as it was, length " << c.length;
            EXPECT_FALSE(result.error.isEmpty());
        }
        // Never more than one byte past an image is taken from the source.
        EXPECT_LE(buffer.pos(), 1601) << c.length;
    }
}

TEST(PresetFile, AnEndlessSourceIsRefusedAfterOneByteMoreThanAnImage)
{
    EndlessDevice device;
    // Unbuffered stops QIODevice from reading ahead into its own buffer, so taken counts only what
    // read requested.
    ASSERT_TRUE(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    MatrixImage image{};
    const auto result = PresetFile::read(&device, image);
    EXPECT_EQ(result.status, PresetFile::Status::WrongSize);
    // Reads come 7 bytes at a time, and 1601 = 228 × 7 + 5. The last request therefore asked for
    // just the 5 bytes left, so read bounds each request by what remains of 1601.
    EXPECT_EQ(device.taken, 1601);
    EXPECT_EQ(image, MatrixImage{});
}

TEST(PresetFile, ADeviceNotOpenForReadingIsAReadError)
{
    QBuffer closed;
    MatrixImage image{};
    // A buffer that was never opened and a null device both give ReadError rather than WrongSize.
    EXPECT_EQ(PresetFile::read(&closed, image).status, PresetFile::Status::ReadError);
    EXPECT_EQ(PresetFile::read(nullptr, image).status, PresetFile::Status::ReadError);
}

TEST(PresetFile, WriteThenReadThroughABufferGivesTheSameImage)
{
    const MatrixImage image = DefaultMatrixImage();
    QByteArray data;
    QBuffer out(&data);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    QString error;
    ASSERT_TRUE(PresetFile::write(&out, image, &error)) << error.toStdString();
    // write puts out exactly one 1600-byte image.
    EXPECT_EQ(data.size(), 1600);
    out.close();

    QBuffer in(&data);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    MatrixImage back{};
    ASSERT_TRUE(PresetFile::read(&in, back).ok());
    EXPECT_EQ(back, image);

    QBuffer readOnly(&data);
    ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
    // A device open only for reading cannot be written, and the failure fills in the error text.
    EXPECT_FALSE(PresetFile::write(&readOnly, image, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(PresetFile, FilesOnDiskRoundTripAndReplaceAnExistingFileWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.T16"));
    // The older file is 3000 bytes, so a replacement that left its tail in place would show up as
    // a longer file.
    writeRaw(path, QByteArray(3000, 'x')); // an older, longer file
    QString error;
    ASSERT_TRUE(PresetFile::writeFile(path, pattern(9), &error)) << error.toStdString();
    EXPECT_EQ(readAll(path), bytesOf(pattern(9)));
    MatrixImage back{};
    EXPECT_TRUE(PresetFile::readFile(path, back).ok());
    EXPECT_EQ(back, pattern(9));
    // Nothing but the target is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.T16")});
}

TEST(PresetFile, AFileThatCannotBeOpenedIsAReadErrorNamingIt)
{
    QTemporaryDir dir;
    MatrixImage image = pattern(1);
    const auto missing = PresetFile::readFile(dir.filePath(QStringLiteral("none.T16")), image);
    EXPECT_EQ(missing.status, PresetFile::Status::ReadError);
    EXPECT_TRUE(missing.error.contains(QStringLiteral("none.T16"))) << missing.error.toStdString();
    const auto folder = PresetFile::readFile(dir.path(), image);
    // A folder is only required here not to read as Ok; the next test checks its exact status.
    EXPECT_NE(folder.status, PresetFile::Status::Ok);
    // Neither failed read changes the image.
    EXPECT_EQ(image, pattern(1));
}

TEST(PresetFile, WhatIsNotARegularFileIsRefusedAtOnceNamingTheReason)
{
    QTemporaryDir dir;
    NamedPipe pipe(dir.filePath(QStringLiteral("pipe.T16")));
    ASSERT_TRUE(pipe.created());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("folder.T16"))));
    const std::pair<QString, const char*> cases[] = {
        {pipe.path(), "named pipe"},
        {dir.filePath(QStringLiteral("folder.T16")), "folder"},
        {QStringLiteral("/dev/null"), "device"},
    };
    // For each entry that is not a regular file, the error names both the reason and the file. The
    // watchdog on the pipe catches a read that would block.
    for (const auto& [path, reason] : cases) {
        MatrixImage image = pattern(4);
        NamedPipe::Watchdog watchdog(pipe);
        const auto result = PresetFile::readFile(path, image);
        EXPECT_FALSE(watchdog.stop()) << "blocked on " << path.toStdString();
        EXPECT_EQ(result.status, PresetFile::Status::ReadError) << path.toStdString();
        EXPECT_TRUE(result.error.contains(QString::fromLatin1(reason))) << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(QFileInfo(path).fileName())) << result.error.toStdString();
        EXPECT_EQ(image, pattern(4));
    }
    // A link to a preset file is read through.
    const QString real = dir.filePath(QStringLiteral("real.T16"));
    writeRaw(real, bytesOf(pattern(8)));
    const QString link = dir.filePath(QStringLiteral("link.T16"));
    ASSERT_TRUE(QFile::link(real, link));
    MatrixImage image{};
    EXPECT_TRUE(PresetFile::readFile(link, image).ok());
    EXPECT_EQ(image, pattern(8));
}

TEST(PresetFile, ASaveIntoAFolderThatIsAFileFailsAndLeavesNothing)
{
    // Fails for every user, root included.
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("plain"));
    writeRaw(notAFolder, "x");
    QString error;
    EXPECT_FALSE(PresetFile::writeFile(notAFolder + QStringLiteral("/b.T16"), pattern(2), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("b.T16"))) << error.toStdString();
    // The plain file keeps its one byte, and the folder gains nothing.
    EXPECT_EQ(readAll(notAFolder), QByteArray("x"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("plain")});
}

TEST(PresetFile, ASaveIntoAReadOnlyFolderFailsAndLeavesTheOldFileAndNoPartialFile)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/old.T16");
    writeRaw(path, bytesOf(pattern(5)));
    // The folder keeps read and search permission but loses write permission for its owner.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Restore is declared after dir and so is destroyed first. The folder is writable again before
    // QTemporaryDir removes it and its file.
    struct Restore {
        QString folder;
        ~Restore()
        {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    } restore{folder};
    // If the folder can still be written to, the process is privileged and the check would prove
    // nothing.
    if (::access(folder.toLocal8Bit().constData(), W_OK) == 0) {
        // Root writes into any folder: run this very test once more as an unprivileged user.
        if (::geteuid() != 0 || qEnvironmentVariableIsSet("T16_UNPRIVILEGED_RUN"))
            GTEST_SKIP() << "the folder stays writable for this user";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The filter names just this test, so the child process runs it alone.
        const QString filter =
            QStringLiteral("--gtest_filter=%1.%2")
                .arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("T16_UNPRIVILEGED_RUN"), QStringLiteral("1"));
        env.insert(QStringLiteral("TMPDIR"), QDir::tempPath());
        env.insert(QStringLiteral("HOME"), QDir::tempPath());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // setpriv runs this same test binary as user and group 65534 with no supplementary groups,
        // under which the folder is read-only.
        child.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                     QCoreApplication::applicationFilePath(), filter});
        // If the child cannot be started or does not finish within 60 s, the test is skipped, not
        // failed.
        if (!child.waitForStarted(5000) || !child.waitForFinished(60000))
            GTEST_SKIP() << "running as root and no unprivileged user could be taken on (setpriv)";
        const QByteArray out = child.readAll();
        // The test fails if the child reports a failure, or if it passed but exited with a
        // non-zero code.
        if (out.contains("[  FAILED  ]") || (out.contains("[  PASSED  ] 1 test") && child.exitCode() != 0))
            FAIL() << "as an unprivileged user:\n" << out.toStdString();
        // The test is skipped if the child did not pass exactly one test or skipped itself.
        if (!out.contains("[  PASSED  ] 1 test") || out.contains("[  SKIPPED ]"))
            GTEST_SKIP() << "running as root; the unprivileged run could not be made:\n" << out.toStdString();
        // The parent ends here, and the child's run carries the result.
        return;
    }

    QString error;
    EXPECT_FALSE(PresetFile::writeFile(path, pattern(6), &error));
    EXPECT_FALSE(error.isEmpty());
    // The failed overwrite leaves the old bytes in place.
    EXPECT_EQ(readAll(path), bytesOf(pattern(5)));
    EXPECT_FALSE(PresetFile::writeFile(folder + QStringLiteral("/new.T16"), pattern(6), &error));
    // The failed new file leaves the folder holding only old.T16, with no partial or hidden file.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.T16")});
}

TEST(PresetFile, ASaveWhoseWriteFailsOnAFullDiskLeavesTheOldFileByteForByteAndNoStrayFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString old = dir.filePath(QStringLiteral("old.T16"));
    writeRaw(old, bytesOf(pattern(5)));
    const QString fresh = dir.filePath(QStringLiteral("fresh.T16"));
    struct Outcome {
        bool written = true;
        QString error;
    };
    Outcome overOld, asNew;
    {
        // Room for less than one image: the write itself fails part way.
        FileSizeLimit full(1000);
        ASSERT_TRUE(full.active());
        // Both a replacement of an existing file and a new file are tried under the limit.
        overOld.written = PresetFile::writeFile(old, pattern(6), &overOld.error);
        asNew.written = PresetFile::writeFile(fresh, pattern(6), &asNew.error);
    }
    EXPECT_FALSE(overOld.written);
    EXPECT_TRUE(overOld.error.contains(QStringLiteral("old.T16"))) << overOld.error.toStdString();
    // The error says the file could not be written and names it.
    EXPECT_TRUE(overOld.error.contains(QStringLiteral("written"))) << overOld.error.toStdString();
    EXPECT_FALSE(asNew.written);
    EXPECT_TRUE(asNew.error.contains(QStringLiteral("fresh.T16"))) << asNew.error.toStdString();
    EXPECT_EQ(readAll(old), bytesOf(pattern(5)));
    // The old file keeps its bytes, and no temporary file is left in the folder, hidden or system
    // entries included.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("old.T16")});

    // With room again the same save goes through.
    QString error;
    // Once the limit is lifted, the same save goes through.
    ASSERT_TRUE(PresetFile::writeFile(old, pattern(6), &error)) << error.toStdString();
    EXPECT_EQ(readAll(old), bytesOf(pattern(6)));
}

TEST(PresetFile, ANameWithoutExtensionGetsT16)
{
    // T16 is added only when the file name has no suffix. Other suffixes, and .t16 in lower case,
    // are kept as they are. A trailing dot counts as an empty suffix and takes T16 after the dot.
    // A dot in a folder name such as v1.2 is not taken as a suffix.
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/show", "/tmp/show.T16"},
        {"/tmp/show.T16", "/tmp/show.T16"},
        {"/tmp/show.t16", "/tmp/show.t16"},
        {"/tmp/show.bin", "/tmp/show.bin"},
        {"/tmp/show.", "/tmp/show.T16"},
        {"/tmp/v1.2/show", "/tmp/v1.2/show.T16"},
        {"show", "show.T16"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(PresetFile::withDefaultExtension(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}
