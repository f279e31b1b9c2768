// The full-screen player of a library video, on the scripted media backend.
#include "playerui/ZVAssetMoviePlayerViewController.h"

#include <gtest/gtest.h>

#include "platform/core/FileLocations.h"
#include "platform/media/testing/FakeBackend.h"
#include "platform/sdk/PhotoLibrary.h"
#include "playerui/testing/PlayerUiTestFixture.h"

using namespace zvplayeruitest;

namespace {

// Puts a clip into a photo library under the fixture's home and scripts the fake backend for its
// path, so the tests can play it without decoding anything. The media backend and the photo
// library are shared by the whole process, which is why TearDown resets both.
class AssetMoviePlayerTest : public PlayerUiTest {
protected:
    void SetUp() override {
        PlayerUiTest::SetUp();
        backend = std::make_shared<media::FakeBackend>();
        media::Backend::setCurrent(backend);
        const std::string library = core::files::join(env->home(), "library");
        core::files::makeDirs(core::files::join(library, "旅行"));
        clip = core::files::join(library, "旅行/clip.mp4");
        ASSERT_TRUE(core::files::writeFileAtomic(clip, "not decoded: the scripted backend plays it"));
        auto& photos = sdk::PhotoLibrary::shared();
        // Clears what an earlier test may have left in the shared library before this test's root
        // and permission are set.
        photos.resetForTests();
        photos.setRoot(library);
        photos.setAuthorizationStatus(sdk::PhotoAuthorization::Authorized);
        // The address is not put together by hand: the library is searched for the asset whose
        // file is the clip. If it is not found, the assertion after the loop ends the test here.
        for (const auto& group : photos.groups())
            for (const auto& asset : group.assets)
                if (asset.filePath == clip) assetUrl = asset.url();
        ASSERT_FALSE(assetUrl.empty());
        media::FakeScript script;
        // The clip is ready after 0.1 and lasts 4, so advancing by 0.5 lands in the middle of
        // playback and advancing by 5 passes the end.
        script.readyAfter = 0.1;
        script.duration = 4;
        backend->script(clip, script);
        presenter = ui::create<ui::ViewController>();
        window->setRootViewController(presenter);
        driver.advance(0);
    }
    void TearDown() override {
        // Undoes SetUp in reverse order, with the base fixture last.
        presenter.reset();
        sdk::PhotoLibrary::shared().resetForTests();
        media::Backend::setCurrent(nullptr);
        PlayerUiTest::TearDown();
    }
    // Presents the player as the media library does: plainly, without animation.
    std::shared_ptr<ZVAssetMoviePlayerViewController> play(const std::string& url) {
        presenter->presentViewController(ui::create<ZVAssetMoviePlayerViewController>(url), false);
        // Taken from the presenter, so a null result means that no player screen is being
        // presented.
        return std::dynamic_pointer_cast<ZVAssetMoviePlayerViewController>(presenter->presentedViewController());
    }

    std::shared_ptr<media::FakeBackend> backend;
    std::shared_ptr<ui::ViewController> presenter;
    std::string clip;
    std::string assetUrl;
};

// The library's address and a file URL both play the device's own file, at once, until "完成".
TEST_F(AssetMoviePlayerTest, ALibraryAddressOrFileUrlPlaysItsFileUntilDone) {
    for (const std::string& url : {assetUrl, "file://" + clip}) {
        SCOPED_TRACE(url);
        auto movie = play(url);
        ASSERT_TRUE(movie);
        ASSERT_TRUE(movie->moviePlayer());
        // Both addresses must come down to the same bare path, one through the library and the
        // other by losing its scheme.
        EXPECT_EQ(movie->moviePlayer()->contentURL(), clip);
        ASSERT_FALSE(backend->requests().empty());
        // The path begins with a slash, the case in which viewDidLoad sets the file source type,
        // and the backend has to see the request as a local file.
        EXPECT_TRUE(backend->requests().back().localFile);
        driver.advance(0.5);
        EXPECT_EQ(movie->moviePlayer()->playbackState(), media::MoviePlaybackStatePlaying);
        EXPECT_TRUE(driver.tap(movie->btDone));
        driver.advance(0.5);
        EXPECT_FALSE(presenter->presentedViewController());
        // Leaving the screen is not enough: its playback session must have ended as well.
        EXPECT_EQ(backend->liveSessions(), 0u);
    }
}

// A video that cannot be opened says so and closes the player by itself; so does the end of one.
TEST_F(AssetMoviePlayerTest, AFailureOrTheEndClosesThePlayer) {
    media::FakeScript gone;
    gone.failReason = "cannot open: No such file or directory";
    // Scripted under the bare path, because the scheme is removed before the player gets the
    // address.
    backend->script("/nowhere/gone.mp4", gone);
    // The failure is reported only as time advances, so the screen is still presented at this
    // point.
    EXPECT_TRUE(play("file:///nowhere/gone.mp4"));
    driver.advance(0.5);
    EXPECT_FALSE(presenter->presentedViewController());
    EXPECT_TRUE(driver.findText(ZVAssetMoviePlayerViewController::kFailureText));

    // Held in a local so that the controller outlives its dismissal and close can be called on it
    // a second time.
    auto movie = play(assetUrl);
    ASSERT_TRUE(movie);
    driver.advance(5);
    EXPECT_FALSE(presenter->presentedViewController());
    // A close after the end dismisses nothing more.
    movie->close();
    EXPECT_FALSE(presenter->presentedViewController());
}

}  // namespace
