#pragma once
// A slider with several knobs on one track that shows a colour gradient (the
// tone-curve frame's black point, middle and white point, for instance).
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class TQLSlider;
class TQLSliderButtons;

// One knob.
class TQLSliderButton {
public:
    explicit TQLSliderButton(TQLSliderButtons* ACollection);

    int32_t Position() const { return FPosition; }
    // Clamped to the slider's LowPos..HighPos, except while the slider loads.
    void SetPosition(int32_t AValue);
    // The knob's own picture; an empty one draws the slider's default glyph.
    const QImage& Glyph() const { return FGlyph; }
    void SetGlyph(const QImage& AValue);
    // Takes position and glyph of ASource.
    void Assign(const TQLSliderButton& ASource);

    int Index() const;

private:
    friend class TQLSlider;
    void Changed();

    TQLSliderButtons* FCollection;
    int32_t FPosition = 0;
    QImage FGlyph;
    QImage FMasked;  // the glyph with its transparent colour cut out
};

class TQLSliderButtons {
public:
    explicit TQLSliderButtons(TQLSlider* AOwner) : FQLSlider(AOwner) {}

    TQLSliderButton* Add();
    int Count() const { return static_cast<int>(FItems.size()); }
    TQLSliderButton* GetItem(int AIndex) const;
    void SetItem(int AIndex, const TQLSliderButton& AValue);
    void Clear();
    TQLSlider* Owner() const { return FQLSlider; }

private:
    TQLSlider* FQLSlider;
    std::vector<std::unique_ptr<TQLSliderButton>> FItems;
};

// Inner margins of the track.
class TBorder {
public:
    int32_t Left() const { return FLeft; }
    int32_t Top() const { return FTop; }
    int32_t Right() const { return FRight; }
    int32_t Bottom() const { return FBottom; }
    void SetLeft(int32_t AValue) { Set(FLeft, AValue); }
    void SetTop(int32_t AValue) { Set(FTop, AValue); }
    void SetRight(int32_t AValue) { Set(FRight, AValue); }
    void SetBottom(int32_t AValue) { Set(FBottom, AValue); }

    std::function<void(TBorder* ASender)> OnChange;

private:
    void Set(int32_t& AField, int32_t AValue)
    {
        if (AField == AValue)
            return;
        AField = AValue;
        if (OnChange)
            OnChange(this);
    }

    int32_t FLeft = 0;
    int32_t FTop = 0;
    int32_t FRight = 0;
    int32_t FBottom = 0;
};

enum TSliderKind { skHorizontal, skVertikal };

class TQLSlider : public QWidget {
    Q_OBJECT
public:
    enum TEdgeStyle { esNone, esRaised, esLowered };
    enum TEdgeBorder { ebLeft = 1, ebTop = 2, ebRight = 4, ebBottom = 8 };

    // Sender, knob index, position (may be changed by the handler).
    using TChangeButtonEvent = std::function<void(TQLSlider* ASender, int AButton, int32_t& APosition)>;
    // Sender, knob index, whether the knob may be dragged.
    using TCanSelectEvent = std::function<void(TQLSlider* ASender, int AButton, bool& ACanSelect)>;

    explicit TQLSlider(QWidget* AParent = nullptr);
    ~TQLSlider() override;

    // Knobs: set LowPos and HighPos before placing them, as positions are
    // clamped into the range when set.
    TQLSliderButtons& Buttons() { return *FButtons; }
    TBorder& Border() { return *FBorder; }

    int EdgeBorders() const { return FEdgeBorders; }
    void SetEdgeBorders(int AValue);
    TEdgeStyle EdgeInner() const { return FEdgeInner; }
    void SetEdgeInner(TEdgeStyle AValue);
    TEdgeStyle EdgeOuter() const { return FEdgeOuter; }
    void SetEdgeOuter(TEdgeStyle AValue);
    QColor LowColor() const { return FLowColor; }
    void SetLowColor(const QColor& AValue);
    QColor HighColor() const { return FHighColor; }
    void SetHighColor(const QColor& AValue);
    int32_t LowPos() const { return FLowPos; }
    void SetLowPos(int32_t AValue);
    int32_t HighPos() const { return FHighPos; }
    void SetHighPos(int32_t AValue);
    int32_t ButtonMargin() const { return FButtonMargin; }
    void SetButtonMargin(int32_t AValue);
    const QImage& DefaultGlyph() const { return FGlyph; }
    void SetDefaultGlyph(const QImage& AValue);
    TSliderKind SliderKind() const { return FSliderKind; }
    void SetSliderKind(TSliderKind AValue);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& AValue);

    // While loading, knob positions are taken as they come, unclamped.
    bool Loading() const { return FLoading; }
    void SetLoading(bool AValue) { FLoading = AValue; }

    // The track: the client area less Border and the edge.
    QRect TrackRect() const;
    // Where knob AIndex's glyph is drawn; empty when it has none.
    QRect ButtonRect(int AIndex) const;
    // The knob being dragged, -1 when none.
    int TrackIndex() const { return FTrackIndex; }

    TChangeButtonEvent OnChanging;
    TChangeButtonEvent OnChanged;
    TCanSelectEvent OnCanSelect;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
    friend class TQLSliderButton;
    void ReapplyPositions();
    int EdgeWidth() const;
    int32_t PositionAt(const QPoint& APoint) const;
    const QImage& GlyphOf(const TQLSliderButton& AButton) const;
    void SetAndRepaint(auto& AField, const auto& AValue);

    int FEdgeBorders = ebLeft | ebTop | ebRight | ebBottom;
    TEdgeStyle FEdgeInner = esRaised;
    TEdgeStyle FEdgeOuter = esLowered;
    std::unique_ptr<TQLSliderButtons> FButtons;
    QColor FLowColor = Qt::black;
    QColor FHighColor = Qt::white;
    int32_t FLowPos = 0;
    int32_t FHighPos = 0;
    int32_t FButtonMargin = 0;
    QImage FGlyph;
    QImage FMaskedGlyph;
    std::unique_ptr<TBorder> FBorder;
    TSliderKind FSliderKind = skHorizontal;
    int FTrackIndex = -1;
    QPoint FTrackPoint;
    QColor FColor;
    bool FLoading = false;
};
