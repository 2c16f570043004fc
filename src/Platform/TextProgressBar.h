#pragma once
// A horizontal progress bar that draws its text itself, so that the text can
// be read over the filled and the empty part alike. Styles draw the part over
// the fill in their highlighted-text colour, which on a light fill (Fusion's
// white on its light blue) all but vanishes; here each part of the text takes
// black or white, whichever stands out more from what lies under it.
#include <QColor>
#include <QProgressBar>
#include <QRect>

class TTextProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit TTextProgressBar(QWidget* AParent = nullptr);

    // The filled part inside the frame, in widget coordinates; empty at the
    // minimum or while the bar is busy (minimum == maximum).
    QRect FillRect() const;

    // Black or white, whichever has the higher contrast against ABack.
    static QColor ContrastColor(const QColor& ABack);
    // The contrast ratio of two colours (1 to 21) by their relative luminance.
    static double ContrastRatio(const QColor& A, const QColor& B);

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    QRect InnerRect() const;
};
