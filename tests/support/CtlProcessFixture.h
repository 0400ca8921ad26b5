#pragma once
// tolvan16ctl run as the built program, in a folder of its own: the fixture of the cli tests.
#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "support/FileSizeLimit.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

struct CtlRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class CtlProcess : public ::testing::Test {
protected:
    // With `fileSizeLimit`, no file of the program can grow beyond that many bytes: a full disk.
    CtlRun run(const QStringList& args, rlim_t fileSizeLimit = 0)
    {
        return runWithInput(args, QByteArray(), fileSizeLimit);
    }
    // `input` is the program's standard input; `setup` prepares the process before it starts.
    CtlRun runWithInput(const QStringList& args, const QByteArray& input, rlim_t fileSizeLimit = 0,
                        const std::function<void(QProcess&)>& setup = {}, const QString& program = T16_CTL_PATH)
    {
        QProcess process;
        if (fileSizeLimit > 0)
            process.setChildProcessModifier([fileSizeLimit] { FileSizeLimit::applyInChild(fileSizeLimit); });
        if (setup)
            setup(process);
        process.start(program, args);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(20000)) << args.join(' ').toStdString();
        CtlRun r;
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = process.readAllStandardOutput();
        r.err = process.readAllStandardError();
        return r;
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QByteArray bytesOf(const QString& file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString writeImage(const QString& name, const MatrixImage& image)
    {
        return writeBytes(name, QByteArray(reinterpret_cast<const char*>(image.data()), kMatrixImageSize));
    }
    QString writeBytes(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    static MatrixImage newDefaults(int code)
    {
        MatrixParameters params;
        ResetMatrixDefaults(params);
        return BuildMatrixImage(params, DeviceModel::fromCode(code));
    }

    QTemporaryDir m_dir;
};
