#pragma once
// The page shown while no project is open: a column of grey bars on the
// left, the emblem as a circle centred on the column's right edge, the brand
// word and the slogan above it, two red lines running from the emblem to the
// right edge, and the lab's address and picture between them.
//
// The layout depends only on the page's size and the pictures' aspect
// ratios, so it is computed on every resize by one pure function that the
// tests can run on any size. Painting scales each picture once into a
// temporary of its rectangle's size; a rectangle under 40 pixels high is
// too small to read and is left empty.
#include <QImage>
#include <QRect>
#include <QWidget>
#include <array>

namespace BackgroundFRM {
inline constexpr int BarWidth = 160;
inline constexpr int BarHeight = 12;
inline constexpr int BarPitch = 18;
inline constexpr int LineHeight = 6;
inline constexpr int MinPictHeight = 40;
inline const QColor BarColor(216, 216, 220);
inline const QColor LineColor(235, 35, 35);

// The five pictures, in the order of their resource names.
enum TPictIndex { piBrand, piText, piEmblem, piAddress, piLab, piCount };

struct TBackgroundLayout {
    int R = 0;   // the emblem's size in bar pitches
    QRect Brand;
    QRect Text;
    QRect Emblem;
    QRect Address;
    QRect Lab;
};

// The rectangles for a paint box AWidth x AHeight; ASizes are the pictures'
// own sizes (a picture without pixels gets an empty rectangle).
TBackgroundLayout ComputeLayout(int AWidth, int AHeight, const std::array<QSize, piCount>& ASizes);
}

class TfrmBackground : public QWidget {
    Q_OBJECT
public:
    explicit TfrmBackground(QWidget* AParent = nullptr);
    ~TfrmBackground() override;

    void FrameResize();
    void PaintBox1Paint(QPainter& ACanvas);

    const BackgroundFRM::TBackgroundLayout& Layout() const { return FLayout; }
    const QImage& Picture(BackgroundFRM::TPictIndex AIndex) const { return FPictures[size_t(AIndex)]; }
    std::array<QSize, BackgroundFRM::piCount> PictureSizes() const;

    QWidget* PaintBox1 = nullptr;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    std::array<QImage, BackgroundFRM::piCount> FPictures;
    BackgroundFRM::TBackgroundLayout FLayout;
};
