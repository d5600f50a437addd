// A picture that is not compiled in comes from the folder FORMS_PICTURES
// names (the studio's learners' programs), by a bare file name only.
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

#include "toolkit.h"

namespace {

using forms::detail::ImageOf;
using forms::detail::LoadPicture;

// Checks where LoadPicture finds a picture and which source wins. Each test sets or clears
// FORMS_PICTURES, calls LoadPicture by name, and either compares the pixels with a direct Qt read
// of the expected file or resource, or expects std::runtime_error. The variable is the state the
// tests share, so the fixture clears it after each one.
const QString kPrograms = QStringLiteral(FORMS_SOURCE_DIR "/programs");

QImage read(const QString& path) { return QImageReader(path).read().convertToFormat(QImage::Format_ARGB32); }

class PictureFolder : public ::testing::Test {
protected:
    // The environment belongs to the whole process: left set, it would carry this test's folder
    // into whatever test runs next.
    void TearDown() override { qunsetenv("FORMS_PICTURES"); }
};

TEST_F(PictureFolder, WithoutTheVariableAPictureNotCompiledInIsMissing) {
    qunsetenv("FORMS_PICTURES");
    EXPECT_THROW(LoadPicture("butterfly0.bmp"), std::runtime_error);
}

TEST_F(PictureFolder, APictureBesideTheSourceLoadsByItsName) {
    qputenv("FORMS_PICTURES", (kPrograms + QStringLiteral("/butterfly")).toUtf8());
    for (const char* name : {"butterfly0.bmp", "butterfly1.bmp"})
        EXPECT_EQ(ImageOf(LoadPicture(name)), read(kPrograms + QStringLiteral("/butterfly/") + QString::fromUtf8(name)));
    EXPECT_THROW(LoadPicture("butterfly2.bmp"), std::runtime_error);
}

TEST_F(PictureFolder, ACompiledInPictureComesFirst) {
    // The folder holds a different picture under the compiled-in one's name.
    QTemporaryDir dir;
    // A butterfly stored under the balloon's name makes the two sources differ in pixels, so the
    // comparison below shows which one was used.
    ASSERT_TRUE(QFile::copy(kPrograms + QStringLiteral("/butterfly/butterfly0.bmp"), dir.filePath(QStringLiteral("balloon.gif"))));
    qputenv("FORMS_PICTURES", dir.path().toUtf8());
    EXPECT_EQ(ImageOf(LoadPicture("balloon.gif")), read(QStringLiteral(":/pictures/balloon.gif")));
}

TEST_F(PictureFolder, ANameCannotReachOutsideTheFolder) {
    // folder/inner is the picture folder; pictures lie beside it and below it.
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("inner/sub"));
    const QString bmp = kPrograms + QStringLiteral("/butterfly/butterfly0.bmp");
    for (const char* to : {"outside.bmp", "inner/sub/below.bmp", "inner/inside.bmp"})
        ASSERT_TRUE(QFile::copy(bmp, root.filePath(QString::fromUtf8(to))));
    qputenv("FORMS_PICTURES", root.filePath(QStringLiteral("inner")).toUtf8());
    EXPECT_NO_THROW(LoadPicture("inside.bmp"));
    const std::string outside = root.filePath(QStringLiteral("outside.bmp")).toStdString();
    // Each refused name but the last three leads to a copy made above, so a throw there means the
    // name was rejected, not that the file was absent.
    for (const std::string& name : {std::string("../outside.bmp"), std::string("sub/below.bmp"), outside,
                                    std::string("..\\outside.bmp"), std::string(".."), std::string("."), std::string()})
        EXPECT_THROW(LoadPicture(name), std::runtime_error) << name;
}

}  // namespace
