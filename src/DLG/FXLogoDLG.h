#pragma once
// The dialog with the striped logo column and the lab's emblem at its left;
// the wizards and the info dialog are built on it. Derived dialogs put their
// controls into LogoClient(), the area right of the column above the bottom
// bar.
#include "DLG/FotavexDLG.h"

class QToolButton;

class TdlgFXLogo : public TdlgFotavex {
    Q_OBJECT
public:
    explicit TdlgFXLogo(QWidget* AOwner = nullptr);
    ~TdlgFXLogo() override;

    // The logo column (92 pixels wide), painted by PaintBox1Paint.
    QWidget* PaintBox1 = nullptr;
    // The emblem: a disabled picture button reaching over the column's
    // right edge, above everything else of the dialog.
    QToolButton* bKolvarEmblem = nullptr;

    QWidget* LogoClient() const { return FLogoClient; }

    // White, then stripes of 92 × 6 pixels every 8 pixels from the top.
    static void PaintBox1Paint(QPainter& APainter, const QRect& AClientRect);

protected:
    void resizeEvent(QResizeEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    QWidget* FLogoClient = nullptr;
};
