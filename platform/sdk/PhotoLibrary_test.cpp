/*
 * Checks the photo library against real files. The fixture builds a library folder beside an
 * outside folder, with pictures of known size, colour and date and links that lead from one to the
 * other. All tests share the process-wide library object, so it is reset before and after each of
 * them. Synchronous reads are checked on the spot, while asynchronous answers arrive only once the
 * test runs the main loop itself.
 */
#include "platform/sdk/PhotoLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <utime.h>

#include "platform/core/DeviceFacts.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Json.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"

namespace {

namespace fs = std::filesystem;
using sdk::PhotoAsset;
using sdk::PhotoAssetType;
using sdk::PhotoAuthorization;
using sdk::PhotoGroupType;
using sdk::PhotoLibrary;

// The time is set after the write because the library reports it as the creation date. ASSERT_
// macros return only from this helper, so a failure here does not itself stop the calling test.
void writePng(const std::string& path, int w, int h, ui::Pixel colour, double mtime) {
    ASSERT_TRUE(core::files::writeFileAtomic(path, ui::Image::solid(w, h, colour)->pngData()));
    struct utimbuf times {
        static_cast<time_t>(mtime), static_cast<time_t>(mtime)
    };
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

bool haveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

class PhotoLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::RunLoop::main().resetWithVirtualClock();
        base_ = core::files::makeTempDir("photolib");
        root_ = core::files::join(base_, "library");
        outside_ = core::files::join(base_, "outside");
        core::files::makeDirs(root_ + "/Trip");
        core::files::makeDirs(outside_);
        // b is written first but dated later, so the expected order a, b is the reverse of the
        // order of writing.
        writePng(root_ + "/b.png", 300, 200, {255, 0, 0, 255}, 2000);
        writePng(root_ + "/a.png", 10, 10, {0, 255, 0, 255}, 1000);
        writePng(root_ + "/.hidden.png", 10, 10, {0, 0, 0, 255}, 1000);
        core::files::writeFileAtomic(root_ + "/notes.txt", "not a picture");
        writePng(root_ + "/Trip/c.png", 20, 40, {0, 0, 255, 255}, 3000);
        // A valid picture, so if it stays out, the reason is its place and not its content. One
        // link below leads to the file, the other to its folder.
        writePng(outside_ + "/secret.png", 10, 10, {1, 2, 3, 255}, 1000);
        fs::create_symlink(outside_ + "/secret.png", root_ + "/link.png");
        fs::create_symlink(outside_, root_ + "/Escape");
        // The library object outlives each test, so earlier state is cleared before this test's
        // folder is set.
        lib().resetForTests();
        lib().setRoot(root_);
    }
    void TearDown() override {
        lib().resetForTests();
        core::resetDevice();
        core::files::removeFile(base_);
    }
    static PhotoLibrary& lib() { return PhotoLibrary::shared(); }
    static std::vector<std::string> ids(const sdk::PhotoGroup& g) {
        std::vector<std::string> out;
        for (const auto& a : g.assets) out.push_back(a.id);
        return out;
    }

    std::string base_, root_, outside_;
};

// The saved photos are named in the device's language, Chinese unless set.
TEST_F(PhotoLibraryTest, TheCameraRollIsNamedInTheDevicesLanguage) {
    struct Case {
        const char* language;
        const char* name;
    };
    for (const Case& c : {Case{nullptr, "相机胶卷"}, Case{"zh-Hans", "相机胶卷"}, Case{"zh-Hant-TW", "相機膠卷"},
                          Case{"en", "Camera Roll"}}) {
        SCOPED_TRACE(c.language ? c.language : "(unset)");
        core::settings::reset();
        if (c.language) core::settings::set("device.language", c.language);
        auto groups = lib().groups();
        ASSERT_FALSE(groups.empty());
        EXPECT_EQ(groups[0].name, c.name);
    }
    // TearDown does not call this reset itself, so the last language could otherwise stay set for
    // later tests.
    core::settings::reset();
}

TEST_F(PhotoLibraryTest, GroupsAreTheCameraRollThenAlbumsWithOnlyTheirOwnMedia) {
    auto groups = lib().groups();
    ASSERT_EQ(groups.size(), 2u);  // the link leading out is no album
    EXPECT_EQ(groups[0].type, PhotoGroupType::SavedPhotos);
    EXPECT_EQ(groups[0].name, PhotoLibrary::savedPhotosName());
    EXPECT_EQ(ids(groups[0]), (std::vector<std::string>{"a.png", "b.png"}));  // oldest first
    EXPECT_EQ(groups[1].type, PhotoGroupType::Album);
    EXPECT_EQ(groups[1].name, "Trip");
    EXPECT_EQ(ids(groups[1]), (std::vector<std::string>{"Trip/c.png"}));

    const PhotoAsset& b = groups[0].assets[1];
    EXPECT_EQ(b.type, PhotoAssetType::Photo);
    EXPECT_EQ(b.fileName, "b.png");
    EXPECT_EQ(b.size, static_cast<long long>(fs::file_size(root_ + "/b.png")));
    EXPECT_DOUBLE_EQ(b.creationDate, 2000);

    // The mask 1 leaves out the album bit, 2, so Trip must not appear.
    auto rollOnly = lib().groups(static_cast<unsigned>(PhotoGroupType::SavedPhotos));
    ASSERT_EQ(rollOnly.size(), 1u);
    EXPECT_EQ(rollOnly[0].type, PhotoGroupType::SavedPhotos);
}

TEST_F(PhotoLibraryTest, AssetUrlsFindTheAssetAndNothingOutsideTheFolder) {
    // An album asset is used because its id, Trip/c.png, holds a separator that must survive the
    // way through the address.
    auto c = lib().groups()[1].assets.at(0);
    auto found = lib().assetForURL(c.url());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->filePath, c.filePath);

    const std::string prefix = "photo-library://asset?id=";
    // The rows try, in order: a step up, a step up from within an album, a linked file, a linked
    // folder, an absolute path, a hidden file, an unknown kind, an empty id and a foreign scheme.
    // %2F stands for "/", so Trip%2F..%2F..%2Foutside climbs from Trip to the library, then to its
    // parent, and down into outside, where secret.png does exist.
    for (const std::string& url :
         {prefix + "..%2Foutside%2Fsecret.png", prefix + "Trip%2F..%2F..%2Foutside%2Fsecret.png", prefix + "link.png",
          prefix + "Escape%2Fsecret.png", prefix + "%2Fetc%2Fpasswd", prefix + ".hidden.png", prefix + "notes.txt",
          prefix, std::string("file://") + c.filePath}) {
        core::ErrorPtr error;
        EXPECT_FALSE(lib().assetForURL(url, &error)) << url;
        ASSERT_TRUE(error) << url;
        EXPECT_EQ(error->code, PhotoLibrary::kErrorAssetNotFound);
    }
}

TEST_F(PhotoLibraryTest, PermissionDecidesWhetherTheLibraryCanBeRead) {
    // Asking for the status does not count as a read, so it stays NotDetermined until groups()
    // below takes the Denied answer and keeps it.
    EXPECT_EQ(lib().authorizationStatus(), PhotoAuthorization::NotDetermined);
    lib().setRequestAnswer(PhotoAuthorization::Denied);
    core::ErrorPtr error;
    EXPECT_TRUE(lib().groups(sdk::kPhotoGroupAll, &error).empty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, PhotoLibrary::kErrorAccessDenied);
    EXPECT_EQ(lib().authorizationStatus(), PhotoAuthorization::Denied);

    bool failed = false, eachCalled = false;
    // The callbacks hold references to locals, so the loop must run before this test returns.
    lib().enumerateGroups(
        sdk::kPhotoGroupAll, [&](const sdk::PhotoGroup*) { eachCalled = true; },
        [&](const core::ErrorPtr& e) { failed = e && e->code == PhotoLibrary::kErrorAccessDenied; });
    EXPECT_FALSE(failed);  // delivered on the main loop, not at once
    core::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(failed);
    EXPECT_FALSE(eachCalled);

    lib().resetForTests();
    lib().setRoot(root_);
    std::optional<PhotoAuthorization> answered;
    lib().requestAuthorization([&](PhotoAuthorization s) { answered = s; });
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(answered, PhotoAuthorization::Authorized);
    EXPECT_EQ(lib().groups().size(), 2u);
}

TEST_F(PhotoLibraryTest, EnumerationEndsWithANullGroup) {
    std::vector<std::string> seen;
    // The null group must be tested before its name is read; the marker then shows that the end
    // came once and last.
    lib().enumerateGroups(
        sdk::kPhotoGroupAll, [&](const sdk::PhotoGroup* g) { seen.push_back(g ? g->name : "<end>"); }, nullptr);
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{PhotoLibrary::savedPhotosName(), "Trip", "<end>"}));
}

TEST_F(PhotoLibraryTest, ImagesKeepColourAndFitTheirBounds) {
    // Set before the table below is filled, because fullScreenImage depends on the screen, here
    // 100 × 100 pixels.
    core::DeviceFacts facts;
    facts.screenWidth = 100;
    facts.screenHeight = 100;
    facts.scale = 1;
    core::setDevice(facts);
    auto b = lib().groups()[0].assets.at(1);  // 300 × 200 red

    // 300 × 200 fits a 100-pixel screen at one third: 100 × 66.7, rounded to 67. The square
    // thumbnail must fill 150 × 150, and the aspect one halves both sides to 150 × 100.
    struct Case {
        const char* name;
        ui::ImagePtr image;
        int w, h;
    } cases[] = {
        {"full resolution", PhotoLibrary::fullResolutionImage(b), 300, 200},
        {"full screen", PhotoLibrary::fullScreenImage(b), 100, 67},
        {"square thumbnail", PhotoLibrary::thumbnail(b), 150, 150},
        {"aspect thumbnail", PhotoLibrary::aspectRatioThumbnail(b), 150, 100},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.image) << c.name;
        EXPECT_EQ(c.image->pixelWidth(), c.w) << c.name;
        EXPECT_EQ(c.image->pixelHeight(), c.h) << c.name;
        EXPECT_EQ(c.image->pixel(c.w / 2, c.h / 2), (ui::Pixel{255, 0, 0, 255})) << c.name;
    }
    // Small pictures are never blown up.
    auto a = lib().groups()[0].assets.at(0);
    EXPECT_EQ(PhotoLibrary::aspectRatioThumbnail(a)->pixelWidth(), 10);
}

TEST_F(PhotoLibraryTest, ScalingAveragesTheArea) {
    auto img = ui::Image::solid(4, 2, {0, 0, 0, 255});
    img->setPixel(0, 0, {255, 255, 255, 255});
    img->setPixel(1, 0, {255, 255, 255, 255});
    // Each target pixel covers 2 × 2 source pixels. The left one averages two white and two black:
    // 510 / 4 = 127.5, hence 128 give or take 1; the right one sees only black.
    auto half = PhotoLibrary::scaled(*img, 0, 0, 4, 2, 2, 1);
    ASSERT_TRUE(half);
    EXPECT_NEAR(half->pixel(0, 0).r, 128, 1);
    EXPECT_EQ(half->pixel(1, 0).r, 0);
    EXPECT_FALSE(PhotoLibrary::scaled(*img, 4, 0, 4, 2, 2, 1));  // nothing left to scale
}

TEST_F(PhotoLibraryTest, VideosHaveTheirLengthAndAFirstPicture) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg command not installed; video fixture cannot be made";
    std::string clip = root_ + "/Trip/clip.mp4";
    std::string cmd =
        "ffmpeg -loglevel error -y -f lavfi -i testsrc=duration=2:size=64x48:rate=10 -pix_fmt yuv420p '" + clip + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto album = lib().groups()[1];
    auto it = std::find_if(album.assets.begin(), album.assets.end(),
                           [](const PhotoAsset& a) { return a.fileName == "clip.mp4"; });
    ASSERT_NE(it, album.assets.end());
    EXPECT_EQ(it->type, PhotoAssetType::Video);
    EXPECT_NEAR(it->duration, 2.0, 0.2);
    auto thumb = PhotoLibrary::thumbnail(*it);
    ASSERT_TRUE(thumb);
    // The square thumbnail is 150 wide even though the clip is only 64 × 48: unlike the aspect
    // form, it does enlarge.
    EXPECT_EQ(thumb->pixelWidth(), PhotoLibrary::kThumbnailPixels);
    auto poster = PhotoLibrary::fullResolutionImage(*it);
    ASSERT_TRUE(poster);
    EXPECT_EQ(poster->pixelWidth(), 64);
    EXPECT_EQ(poster->pixelHeight(), 48);
    EXPECT_EQ(poster->pixel(5, 5).a, 255);

    // A file that only looks like a video has no length and no picture, and breaks nothing.
    ASSERT_TRUE(core::files::writeFileAtomic(root_ + "/Trip/broken.mov", std::string(4096, 'x')));
    // An id alone is enough to form the address, so no other field is filled in.
    PhotoAsset named;
    named.id = "Trip/broken.mov";
    auto broken = lib().assetForURL(named.url());
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->duration, 0);
    EXPECT_FALSE(PhotoLibrary::thumbnail(*broken));
}

}  // namespace
