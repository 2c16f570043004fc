#pragma once
// A label that shows the program's label markup (see LabelMarkup.h): it keeps
// its height to its text at the width it is given, can have a background
// colour and an inner border, and holds the image list that <IMG src="idx:n">
// refers to.
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QTextDocument>
#include <QWidget>
#include <functional>

class TQHTMLabel : public QWidget {
    Q_OBJECT
public:
    explicit TQHTMLabel(QWidget* AParent = nullptr);

    const QString& HTMLText() const { return FHTMLText; }
    void SetHTMLText(const QString& AMarkup);

    // Pictures for <IMG src="idx:n">, by index.
    void SetImages(const QList<QImage>& AImages);

    // Empty room between the widget's edge and the text, in pixels.
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int AValue);

    // Background colour; an invalid colour leaves the parent visible.
    QColor Color() const { return FColor; }
    void SetColor(const QColor& AValue);

    // Called with the target of a clicked <A href="..">.
    std::function<void(const QString& AHref)> OnAnchorClick;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int AWidth) const override;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
    void Rebuild();
    QString AnchorAt(const QPoint& APos) const;

    QString FHTMLText;
    QList<QImage> FImages;
    int FBorderWidth = 0;
    QColor FColor;
    mutable QTextDocument FDocument;
};
