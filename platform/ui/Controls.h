/*
 * Declares the touch-driven controls and the plain indicator views. Control holds the action list,
 * the three state flags and the one touch being followed; subclasses plug in through the tracking
 * hooks, stateChanged and followsDrags. Event and state values are bit masks, so one registration
 * can cover several events and one map key can stand for a combination of states. Setting a value
 * from code sends no ValueChanged; that event comes from touches. Many appearance fields are
 * public and plain, so assigning them asks for neither layout nor redraw.
 */
#pragma once
// Controls with target-action lists and per-state appearance: buttons,
// sliders, switches, page controls, segmented controls, progress and activity views.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace ui {

// Bits to be combined with |, both when registering and when sending; an action runs if the two
// masks share a bit.
enum ControlEvent : unsigned {
    TouchDown = 1 << 0,
    // Sent together with TouchDown, not in place of it, when the touch's tap count is above 1.
    TouchDownRepeat = 1 << 1,
    TouchDragInside = 1 << 2,
    TouchDragOutside = 1 << 3,
    // Enter and Exit accompany TouchDragInside or TouchDragOutside on the one move that crosses
    // the edge.
    TouchDragEnter = 1 << 4,
    TouchDragExit = 1 << 5,
    // Inside includes kTouchSlop around the bounds, but a strayed touch counts as outside unless
    // followsDrags() says otherwise.
    TouchUpInside = 1 << 6,
    TouchUpOutside = 1 << 7,
    TouchCancel = 1 << 8,
    ValueChanged = 1 << 12,
    EditingDidBegin = 1 << 16,
    EditingChanged = 1 << 17,
    EditingDidEnd = 1 << 18,
    EditingDidEndOnExit = 1 << 19,
    // Covers bits 0 to 11, so ValueChanged at bit 12 is not part of it and has to be asked for
    // separately.
    AllTouchEvents = 0x00000FFF,
    AllEditingEvents = 0x000F0000,
    AllEvents = 0xFFFFFFFF,
};

// Normal is the absence of the other bits, so test for it with ==; an & with 0 is false for any
// state.
enum ControlState : unsigned { StateNormal = 0, StateHighlighted = 1, StateDisabled = 2, StateSelected = 4 };

enum class HorizontalAlignment { Center, Left, Right, Fill };
enum class VerticalAlignment { Center, Top, Bottom, Fill };

// Base for views that report touches as events. A touch runs through touchesBegan, touchesMoved
// and then touchesEnded or touchesCancelled; beginTracking decides whether the other hooks are
// called for it.
class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;
    using View::View;
    std::string className() const override { return "Control"; }

    // `target` identifies the receiver for removal; it is never dereferenced.
    void addTarget(const void* target, Action action, unsigned events);
    // Removes that target's actions for these events (all its actions when events = AllEvents).
    void removeTarget(const void* target, unsigned events = AllEvents);
    void removeAllTargets() { actions_.clear(); }
    size_t actionCount(unsigned events) const;
    std::vector<const void*> allTargets() const;
    // Sends the given bits right away, before returning, so code after the call must expect that
    // an action has changed the control.
    virtual void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return enabled_; }
    // Disabling doesn't end a touch under way: its moves are ignored, and its end clears the
    // tracking without sending a touch-up event.
    virtual void setEnabled(bool e) {
        enabled_ = e;
        stateChanged();
    }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s) {
        selected_ = s;
        stateChanged();
    }
    bool isHighlighted() const { return highlighted_; }
    // The state setters call stateChanged even when the value stays the same, so a highlight set
    // during each move also brings a redraw.
    virtual void setHighlighted(bool h) {
        highlighted_ = h;
        stateChanged();
    }
    unsigned state() const;
    // Tells whether the hooks are following a touch; false after beginTracking refuses one, even
    // though its events are still sent.
    bool isTracking() const { return tracking_; }
    // Keeps its last answer after the touch is over; use it together with the touch events.
    bool isTouchInside() const { return touchInside_; }
    // Button's layout reads these two; assigning them doesn't trigger a new layout.
    HorizontalAlignment contentHorizontalAlignment = HorizontalAlignment::Center;
    VerticalAlignment contentVerticalAlignment = VerticalAlignment::Center;

    // Custom controls override these to follow a touch.
    virtual bool beginTracking(const Touch& touch, const Event& event);
    // Returning false stops the hooks for the rest of this touch, endTracking included, so a
    // subclass should finish its work before doing so.
    virtual bool continueTracking(const Touch& touch, const Event& event);
    // The touch is passed as a pointer; an override should check it for null before use, as the
    // ones here do.
    virtual void endTracking(const Touch* touch, const Event* event);
    virtual void cancelTracking(const Event* event);

    void touchesBegan(const TouchSet& t, const Event& e) override;
    void touchesMoved(const TouchSet& t, const Event& e) override;
    void touchesEnded(const TouchSet& t, const Event& e) override;
    void touchesCancelled(const TouchSet& t, const Event& e) override;
    std::shared_ptr<View> hitTest(Point p, const Event* e) override;
    bool handlesOwnTaps() const override { return true; }

protected:
    // Called after a state flag has been stored, so an override can read state(). One that doesn't
    // call this version has to see to its own layout and redraw, as Button does.
    virtual void stateChanged() {
        setNeedsLayout();
        setNeedsDisplay();
    }
    // How far outside the bounds a dragging finger still counts as inside.
    static constexpr double kTouchSlop = 70;
    bool isInsideForTracking(Point p) const;
    // Whether a touch that strayed beyond the tap slop still ends as touch-up
    // inside: a drag is not a tap, except on controls that follow the finger.
    virtual bool followsDrags() const { return false; }

private:
    struct Entry {
        const void* target;
        Action action;
        unsigned events;
    };
    // Kept in the order of registration, which is also the order of calling.
    std::vector<Entry> actions_;
    bool enabled_ = true, selected_ = false, highlighted_ = false;
    bool tracking_ = false, touchInside_ = false;
    // Weak, so the control doesn't keep a finished touch alive; once the touch is gone, nothing
    // matches it.
    std::weak_ptr<Touch> trackingTouch_;
};

// Shows a title, an image and a background that can differ per state. The subviews are made in
// init, so create buttons through create or withType, and go through the button's setters: refresh
// overwrites what was set on the label or image views directly.
class Button : public Control {
public:
    // The type matters for the default title colour, where System follows the tint.
    enum class Type { Custom, System, DetailDisclosure, InfoLight, InfoDark, ContactAdd };
    Button() = default;
    explicit Button(Rect frame) : Control(frame) {}
    explicit Button(Type t) : type_(t) {}
    static std::shared_ptr<Button> withType(Type t);
    void init() override;
    std::string className() const override { return "Button"; }
    Type buttonType() const { return type_; }

    void setTitle(const std::string& title, unsigned state = StateNormal);
    void setTitleColor(const Color& c, unsigned state = StateNormal);
    void setImage(std::shared_ptr<Image> img, unsigned state = StateNormal);
    void setBackgroundImage(std::shared_ptr<Image> img, unsigned state = StateNormal);
    // The value for exactly that state, or nullopt.
    std::optional<std::string> titleForState(unsigned state) const;
    std::optional<Color> titleColorForState(unsigned state) const;
    std::shared_ptr<Image> imageForState(unsigned state) const;
    std::shared_ptr<Image> backgroundImageForState(unsigned state) const;

    // What shows now: the current state's value, else the normal state's.
    std::string currentTitle() const;
    Color currentTitleColor() const;
    std::shared_ptr<Image> currentImage() const;
    std::shared_ptr<Image> currentBackgroundImage() const;

    // Null until init has run. Text and colour set directly on this label last until the next
    // refresh; the font is left alone.
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<ImageView> imageView() const { return imageView_; }
    std::shared_ptr<ImageView> backgroundImageView() const { return backgroundView_; }

    // Assigning these directly doesn't ask for layout; the setters below do.
    EdgeInsets contentEdgeInsets, titleEdgeInsets, imageEdgeInsets;
    void setContentEdgeInsets(EdgeInsets e) {
        contentEdgeInsets = e;
        setNeedsLayout();
    }
    void setTitleEdgeInsets(EdgeInsets e) {
        titleEdgeInsets = e;
        setNeedsLayout();
    }
    void setImageEdgeInsets(EdgeInsets e) {
        imageEdgeInsets = e;
        setNeedsLayout();
    }
    bool adjustsImageWhenHighlighted = true;
    bool showsTouchWhenHighlighted = false;
    // The image stacked above the title, the pair centred in the content (a tab bar's items);
    // otherwise the image sits left of the title.
    bool imageAboveTitle = false;
    // Space between image and title in the stacked layout; both rectangle methods count it, so
    // they stay in step.
    static constexpr double kStackedGap = 2;

    // Rectangles within the bounds as laid out now.
    virtual Rect titleRectForContentRect(const Rect& content) const;
    virtual Rect imageRectForContentRect(const Rect& content) const;
    Rect contentRect() const;

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    std::string describe() const override;
    std::string accessibilityText() const override { return currentTitle(); }

protected:
    void stateChanged() override;
    void refresh();

private:
    template <class T>
    static const T* lookup(const std::map<unsigned, T>& m, unsigned state);
    Type type_ = Type::Custom;
    // Keyed by the exact state mask, so a value for 5 applies to selected and highlighted together
    // and not to either flag alone.
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, std::shared_ptr<Image>> images_, backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_, backgroundView_;
};

// Picks a value by dragging a thumb. A touch that starts away from the thumb leaves the value
// alone, and the thumb's position is worked out from the value whenever it is needed.
class Slider : public Control {
public:
    using Control::Control;
    void init() override;
    std::string className() const override { return "Slider"; }
    double minimumValue() const { return min_; }
    double maximumValue() const { return max_; }
    void setMinimumValue(double v);
    void setMaximumValue(double v);
    double value() const { return value_; }
    void setValue(double v, bool animated = false);
    // While set, each change of value during a drag sends ValueChanged, so actions may run many
    // times per touch.
    bool continuous = true;

    void setThumbImage(std::shared_ptr<Image> img, unsigned state = StateNormal) {
        thumbs_[state] = std::move(img);
        setNeedsLayout();
    }
    // Stored per state, though drawing uses the normal state's image.
    void setMinimumTrackImage(std::shared_ptr<Image> img, unsigned state = StateNormal) {
        minTracks_[state] = std::move(img);
    }
    void setMaximumTrackImage(std::shared_ptr<Image> img, unsigned state = StateNormal) {
        maxTracks_[state] = std::move(img);
    }
    std::shared_ptr<Image> thumbImageForState(unsigned state) const;
    std::shared_ptr<Image> currentThumbImage() const;
    std::shared_ptr<Image> minimumTrackImageForState(unsigned state) const;
    std::shared_ptr<Image> maximumTrackImageForState(unsigned state) const;
    Color minimumTrackTintColor = Color::rgba(0, 0.48, 1);
    Color maximumTrackTintColor = Color::white(0.72);

    Rect trackRect() const;
    Rect thumbRect() const;
    bool beginTracking(const Touch& t, const Event& e) override;
    bool continueTracking(const Touch& t, const Event& e) override;
    void endTracking(const Touch* t, const Event* e) override;
    void draw(void* cr, const Rect& rect) const override;
    std::string describe() const override;

protected:
    // Dragging is the normal use here, so a finger that has travelled far still ends as
    // TouchUpInside.
    bool followsDrags() const override { return true; }

private:
    void valueFromTouch(const Touch& t);
    // Kept so that min_ <= value_ <= max_; the setters and the touch code both hold to it.
    double min_ = 0, max_ = 1, value_ = 0;
    std::map<unsigned, std::shared_ptr<Image>> thumbs_, minTracks_, maxTracks_;
};

// Flips when the finger lifts inside the bounds, whichever way it moved before that.
class Switch : public Control {
public:
    using Control::Control;
    void init() override;
    std::string className() const override { return "Switch"; }
    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false) {
        (void)animated;
        // Sends no ValueChanged; just a touch does, so an action may call this without triggering
        // itself.
        on_ = on;
        setNeedsDisplay();
    }
    Color onTintColor = Color::rgba(0.3, 0.85, 0.39);
    void endTracking(const Touch* t, const Event* e) override;
    void draw(void* cr, const Rect& rect) const override;
    std::string describe() const override;

protected:
    bool followsDrags() const override { return true; }

private:
    bool on_ = false;
};

// A row of dots for pages counted from 0; a tap on the left or right half steps back or forward by
// one.
class PageControl : public Control {
public:
    using Control::Control;
    std::string className() const override { return "PageControl"; }
    int numberOfPages() const { return pages_; }
    virtual void setNumberOfPages(int n);
    int currentPage() const { return current_; }
    virtual void setCurrentPage(int p);
    bool hidesForSinglePage = false;
    Color pageIndicatorTintColor = Color::white(1, 0.3);
    Color currentPageIndicatorTintColor = Color::whiteColor();
    // Dots drawn as images when set.
    std::shared_ptr<Image> dotImage, currentDotImage;
    // Measured from centre to centre, so it doesn't grow with the dot images.
    double dotSpacing = 16;
    // Three pages at the default spacing need 48 by 36.
    Size sizeForNumberOfPages(int n) const { return {n * dotSpacing, 36}; }
    Rect dotRect(int index) const;
    void endTracking(const Touch* t, const Event* e) override;
    void draw(void* cr, const Rect& rect) const override;
    std::string describe() const override;

private:
    // current_ stays between 0 and pages_ - 1, and is 0 when there are no pages.
    int pages_ = 0, current_ = 0;
};

// Segments of equal width with at most one selected; the width of a segment follows from the
// bounds and the number of items.
class SegmentedControl : public Control {
public:
    explicit SegmentedControl(std::vector<std::string> items = {}) : items_(std::move(items)) {}
    std::string className() const override { return "SegmentedControl"; }
    size_t numberOfSegments() const { return items_.size(); }
    std::string titleForSegment(size_t i) const { return i < items_.size() ? items_[i] : std::string(); }
    void setTitle(const std::string& t, size_t i) {
        if (i < items_.size()) items_[i] = t;
        setNeedsDisplay();
    }
    void insertSegment(const std::string& t, size_t at) {
        // A position past the end appends: inserting at 10 into 3 items puts the new one at index
        // 3.
        items_.insert(items_.begin() + static_cast<long>(std::min(at, items_.size())), t);
    }
    void removeAllSegments() {
        items_.clear();
        // The old index would point at a segment that no longer exists.
        selected_ = -1;
    }
    int selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int i) {
        // An index outside the list clears the selection instead of being clamped to the nearest
        // segment.
        selected_ = (i >= 0 && static_cast<size_t>(i) < items_.size()) ? i : -1;
        setNeedsDisplay();
    }
    // The selection lasts just while the action runs and then goes back to -1, which makes the
    // segments act like push buttons.
    bool momentary = false;
    void endTracking(const Touch* t, const Event* e) override;
    void draw(void* cr, const Rect& rect) const override;
    std::string describe() const override;

private:
    std::vector<std::string> items_;
    // -1 means that no segment is selected.
    int selected_ = -1;
};

class ProgressView : public View {
public:
    using View::View;
    std::string className() const override { return "ProgressView"; }
    double progress() const { return progress_; }
    void setProgress(double p, bool animated = false) {
        (void)animated;
        // Values outside 0 to 1 are clamped, so 1.5 shows a full bar and drawing can rely on the
        // range.
        progress_ = std::clamp(p, 0.0, 1.0);
        setNeedsDisplay();
    }
    Color progressTintColor = Color::rgba(0, 0.48, 1);
    Color trackTintColor = Color::white(0.72);
    std::shared_ptr<Image> progressImage, trackImage;
    void draw(void* cr, const Rect& rect) const override;
    std::string describe() const override;

private:
    double progress_ = 0;
};

// A ring that fills clockwise from the top.
class CircularProgressView : public View {
public:
    using View::View;
    std::string className() const override { return "CircularProgressView"; }
    double progress() const { return progress_; }
    void setProgress(double p) {
        // Clamped so that the arc can't go round more than once.
        progress_ = std::clamp(p, 0.0, 1.0);
        setNeedsDisplay();
    }
    double lineWidth = 3;
    Color progressColor = Color::whiteColor();
    Color trackColor = Color::white(1, 0.3);
    void draw(void* cr, const Rect& rect) const override;
    std::string describe() const override;

private:
    double progress_ = 0;
};

// Twelve fading spokes turned by a timer that exists just while animating. The view has to be
// owned by a shared_ptr before startAnimating, since the timer reaches it through a weak pointer.
class ActivityIndicatorView : public View {
public:
    enum class Style { WhiteLarge, White, Gray };
    explicit ActivityIndicatorView(Style s = Style::White);
    ~ActivityIndicatorView() override;
    std::string className() const override { return "ActivityIndicatorView"; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // Read when the view is built and again in stopAnimating; changing it on a stopped view
    // doesn't show or hide it by itself.
    bool hidesWhenStopped = true;
    Style style() const { return style_; }
    void setStyle(Style s) { style_ = s; }
    Color color = Color::whiteColor();
    void draw(void* cr, const Rect& rect) const override;
    std::string describe() const override;

    // Which spoke is brightest: turns a twelfth every twelfth of a second on
    // the main run loop while animating.
    int phase() const { return phase_; }

private:
    Style style_;
    bool animating_ = false;
    int phase_ = 0;
    // Set while animating and null otherwise; startAnimating relies on this to avoid a second
    // timer.
    core::TimerPtr turn_;
};

}  // namespace ui
