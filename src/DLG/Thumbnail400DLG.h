#pragma once
// The large preview of a picker entry: a borderless window that stays above
// the order page and hides itself as soon as it loses the activation, so a
// click anywhere else puts it away.
#include <QImage>
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

class TdlgThumbnail400 : public QWidget {
    Q_OBJECT
public:
    explicit TdlgThumbnail400(QWidget* AOwner = nullptr);

    void SetBitmap(const QImage& AImage);
    // Called whenever the window hides, whatever hid it.
    std::function<void()> OnHide;

    QLabel* Image1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    static constexpr int Margin = 6;
    QImage FImage;
};
