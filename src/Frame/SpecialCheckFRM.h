#pragma once
// The page on which the photographer confirms, group by group, what the lab
// will make: per pose the ordered products with number, border, description,
// colour type, surface and count. Only a page whose every group was confirmed
// passes its check; a confirmation cannot be withdrawn here, so a second look
// needs a new run of the wizard.
//
// The entries form a small tree (groups, poses, products, error lines) that
// exists only while the page shows one project; each entry knows its own
// height and paints its own row.
#include "QLib/QLib4/Common/QLCustomFrame4.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QListWidget;
class QPainter;
class TProduct;
class TProject;

class TCheckItem {
public:
    explicit TCheckItem(const QString& AName = QString()) : FName(AName) {}
    virtual ~TCheckItem() = default;

    const QString& Name() const { return FName; }
    void SetName(const QString& AValue) { FName = AValue; }
    TCheckItem* Parent() const { return FParent; }
    int Count() const { return int(FList.size()); }
    TCheckItem* Items(int AIndex) const { return FList.at(size_t(AIndex)).get(); }
    TCheckItem* Add(std::unique_ptr<TCheckItem> AItem) { return Insert(Count(), std::move(AItem)); }
    TCheckItem* Insert(int AIndex, std::unique_ptr<TCheckItem> AItem);
    void Clear() { FList.clear(); }

    virtual int GetHeight() const { return 16; }
    int Height() const { return GetHeight(); }
    virtual void Paint(QPainter& ACanvas, const QRect& ARect) { (void)ACanvas; (void)ARect; }

protected:
    // The direct child of that name, ignoring case; null when none.
    TCheckItem* FindChild(const QString& AName) const;

private:
    QString FName;
    TCheckItem* FParent = nullptr;
    std::vector<std::unique_ptr<TCheckItem>> FList;
};

class TProductCheckItem : public TCheckItem {
public:
    using TCheckItem::TCheckItem;
    void SetData(const TProduct* AProduct, int APictCountSingle, int APictCountMulti);
    void SetFreistellenData(const TProduct* AProduct);
    int GetHeight() const override;
    void Paint(QPainter& ACanvas, const QRect& ARect) override;

    QString FProduktName;
    QString FProduktNr;
    QString FRahmenNr;
    QStringList FBeschreibung;
    QString FAusarbeitung;
    QString FOberflaeche;
    QString FAnzahl;
};

class TPoseCheckItem : public TCheckItem {
public:
    using TCheckItem::TCheckItem;
    TProductCheckItem* AddProduct(const TProduct* AProduct, int APictCountSingle, int APictCountMulti);
    void Paint(QPainter& ACanvas, const QRect& ARect) override;
};

class TErrorCheckItem : public TCheckItem {
public:
    using TCheckItem::TCheckItem;
    void Paint(QPainter& ACanvas, const QRect& ARect) override;
};

class TGroupCheckItem : public TCheckItem {
public:
    using TCheckItem::TCheckItem;
    bool Confirmed() const { return FConfirmed; }
    void SetConfirmed(bool AValue) { FConfirmed = AValue; }
    TPoseCheckItem* GetOrAddPose(const QString& AName);
    int GetHeight() const override { return 32; }
    void Paint(QPainter& ACanvas, const QRect& ARect) override;
    // The "Bestätigen" box of a row in ARect.
    static QRect ButtonRect(const QRect& ARect);

private:
    bool FConfirmed = false;
};

class TGroupCheckItemList : public TCheckItem {
public:
    using TCheckItem::TCheckItem;
    // True when every group entry is confirmed.
    bool Confirmed() const;
    TGroupCheckItem* GetOrAddGroup(const QString& AName);
};

class TfrmSpecialCheck : public TQLCustomFrame4 {
    Q_OBJECT
public:
    explicit TfrmSpecialCheck(QWidget* AOwner = nullptr);
    ~TfrmSpecialCheck() override;

    TProject* Project() const { return FProject; }
    void SetProject(TProject* AValue);
    // The height of every entry, children included.
    int ListHeight() const;
    int CheckItemCount() const { return int(FLinList.size()); }
    TCheckItem* CheckItem(int AIndex) const { return FLinList.at(size_t(AIndex)); }
    const TGroupCheckItemList& DataList() const { return *FDataList; }

    void DoUpdateMain() override;
    void ShowFrame(bool AForward) override;
    bool Check() override;
    void Done() {}

    QListWidget* cxListBox1 = nullptr;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void cxListBox1MouseUp(const QPoint& APos);

    TProject* FProject = nullptr;
    std::unique_ptr<TGroupCheckItemList> FDataList;
    std::vector<TCheckItem*> FLinList;
};
