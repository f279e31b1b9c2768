#pragma once
// The translucent panel of three choice rows for what plays: definition,
// audio track and subtitle. Each row is a grey caption and a sideways strip
// of text buttons. The panel reports nothing; its user reads the two tags.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

class ZVPlayerPlayBarDelegate;

class ZVPanelSubtitleAndAudioTrack : public ui::View {
public:
    static constexpr double kPlaceBetBtnAndWord = 20;

    using ui::View::View;
    void init() override;
    std::string className() const override { return "ZVPanelSubtitleAndAudioTrack"; }
    // Every frame change re-places the rows.
    void setFrame(const ui::Rect& frame) override;
    void setupWithFrame(const ui::Rect& frame);

    // Buttons made elsewhere (the play bar's definition entries); they keep
    // their own actions and tags. No list or an empty one shows "无".
    void setupScrvWithBitrateButtonList(const std::optional<std::vector<std::shared_ptr<ui::Button>>>& buttons);
    void setupScrvWithAudioTrackNameList(const std::optional<std::vector<std::string>>& names);
    void setupScrvWithSubtitleNameList(const std::optional<std::vector<std::string>>& names);

    // The width a button needs for the title: the text plus 20 each side.
    double getBtnWithBtnTitle(const std::string& title, const ui::Font& font) const;
    void setAudioStrackSelectWithIndex(long index);
    void setSubtitleSelectWithIndex(long index);
    static void setBtnInScrvSelect(ui::ScrollView& strip, long index);
    void onHitAudioTrackSelectButton(ui::Button& sender);
    void onHitSubtitleSelectButton(ui::Button& sender);

    void setPirvateDelegate(const std::weak_ptr<ZVPlayerPlayBarDelegate>& delegate) {
        _delegatePlayerPlayBar = delegate;
    }
    std::shared_ptr<ZVPlayerPlayBarDelegate> pirvateDelegate() const { return _delegatePlayerPlayBar.lock(); }

    std::shared_ptr<ui::Label> _labBitrateName, _labAudioTarckName, _labSubtitleName;
    std::shared_ptr<ui::ScrollView> _scrvBitrate, _scrvAudioTrack, _scrvSubtitle;
    std::shared_ptr<ui::ScrollView> scrvBitrate() const { return _scrvBitrate; }
    double _placeBetBtnAndWord = kPlaceBetBtnAndWord;
    ui::Font _fontBtn = ui::Font::systemFont(15);
    long AudioTrackSelectTag = 0;
    long SubtitleSelectBuTag = 0;

private:
    void fillNameRow(ui::ScrollView& strip, const std::optional<std::vector<std::string>>& names, bool audio);
    static void showNone(ui::ScrollView& strip);
    std::weak_ptr<ZVPlayerPlayBarDelegate> _delegatePlayerPlayBar;
    bool built_ = false;
};
