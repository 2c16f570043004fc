#pragma once
// The grey hint box that list views pop up next to an item: a bold title
// above a text, both white and plain, the box as large as the two. The list
// creates it on first use, places it (move) and deletes it to hide it.
#include <QFrame>
#include <QString>

class QLabel;

class TfrmHInt : public QFrame {
    Q_OBJECT
public:
    explicit TfrmHInt(QWidget* AParent = nullptr);

    QString Title() const;
    void SetTitle(const QString& AValue);
    QString Text() const;
    void SetText(const QString& AValue);

    QLabel* lTitle = nullptr;
    QLabel* lText = nullptr;
};
