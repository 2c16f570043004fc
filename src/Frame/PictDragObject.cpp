/*
 * Builds the image shown under the cursor while data objects are dragged, and later gives the
 * drag's receiver access to those objects. The constructor reduces the selection to IDs and
 * renders the bitmap once. The accessors keep no object pointers: they look the IDs up again in
 * the project tree on each call, so objects that have left the tree meanwhile are dropped from the
 * result instead of dangling.
 */
#include "Frame/PictDragObject.h"

#include "Data/Project.h"
#include "Data/QSTreeList.h"
#include "Data/SelPict.h"
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
// Gives null for a null argument, for an object above or below person level, and for a person
// without a picture value, so callers need only one null check.
TSelPict* PictOf(TProject* AProject, const TDataObject* AObject)
{
    if (!AProject || !AObject || AObject->MetaID() != QSMeta::LevelPerson)
        return nullptr;
    const TPictValue* v = AObject->GetPictByID(QSMeta::ProdValue);
    return v ? AProject->GetSelPictByID(v->PID()) : nullptr;
}

// Null entries are skipped, so the result can be shorter than the selection and its first ID need
// not belong to the first entry.
std::vector<int32_t> IDsOf(const std::vector<TDataObject*>& AList)
{
    std::vector<int32_t> ids;
    for (const TDataObject* o : AList)
        if (o)
            ids.push_back(o->ID());
    return ids;
}
}   // namespace

TPictDragObject::TPictDragObject(QWidget* ASource)
    : TQLBitmapDragObject(ASource, QImage())
{
}

TPictDragObject::TPictDragObject(QWidget* ASource, TProject* AProject, TDataObject* ASourceDataObject,
                                 TEndDragEvent AOnEndDrag)
    : TPictDragObject(ASource, AProject, std::vector<TDataObject*>{ASourceDataObject}, std::move(AOnEndDrag), 0, 0)
{
}

TPictDragObject::TPictDragObject(QWidget* ASource, TProject* AProject, const std::vector<TDataObject*>& ASelectList,
                                 TEndDragEvent AOnEndDrag, int AXCenterOff, int AYCenterOff)
    : TQLBitmapDragObject(ASource, QImage()), FProject(AProject), FIDs(IDsOf(ASelectList)),
      FXCenterOff(AXCenterOff), FYCenterOff(AYCenterOff)
{
    SetOnEndDrag(std::move(AOnEndDrag));
    // With nothing to drag, the bitmap stays the null image passed to the base class.
    if (FIDs.empty())
        return;
    if (const TSelPict* pict = PictOf(AProject, ASelectList.front()))
        FSourcePictID = pict->ID();
    QPoint hot;
    const QImage image = BuildDragImage(AProject, ASelectList, AXCenterOff, AYCenterOff, hot);
    SetBitmap(image);
    SetHotSpot(hot);
}

QImage TPictDragObject::BuildDragImage(TProject* AProject, const std::vector<TDataObject*>& AList, int AXCenterOff,
                                       int AYCenterOff, QPoint& AHotSpot)
{
    AHotSpot = QPoint(0, 0);
    if (AList.empty() || !AList.front())
        return QImage();
    const int n = int(AList.size());
    if (AList.front()->MetaID() == QSMeta::LevelPerson) {
        QImage image;
        // From the last to the first, so that the first dragged lies on top.
        for (int a = n - 1; a >= 0; --a) {
            TSelPict* pict = PictOf(AProject, AList[size_t(a)]);
            if (!pict)
                continue;
            const QImage& preview = pict->GetPreviewBitmap(QLib4GraphicUtils::TRect{0, 0, 130, 180});
            if (preview.isNull())
                continue;
            // The canvas is sized once, from the first preview drawn, plus 10 pixels for each
            // further list entry. Three entries with a 130x180 preview give 150x200, and the last
            // one, offset by 20, ends exactly at the edge. Entries without a picture still take up
            // their step.
            if (image.isNull()) {
                image = QImage(10 * n + preview.width() - 10, 10 * n + preview.height() - 10, QImage::Format_RGB888);
                image.fill(QColor(192, 192, 192));
            }
            QPainter painter(&image);
            painter.drawImage(QPoint(10 * a, 10 * a), preview);
        }
        // The hot spot is the image centre shifted by the caller's offsets: 150x200 with offsets 5
        // and 0 gives (80, 100). Caption images keep (0, 0).
        if (!image.isNull())
            AHotSpot = QPoint(image.width() / 2 + AXCenterOff, image.height() / 2 + AYCenterOff);
        return image;
    }
    // Objects of other levels are drawn as a caption bar, which shows only the first object's
    // caption however many are dragged.
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(16);
    font.setBold(true);
    const QString caption = QSTreeList::GetDataObjectCaption(AList.front());
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(caption) + 20, 32, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    QLib4GraphicUtils::FillGradientRect(painter, QLib4GraphicUtils::RGBColor(237, 234, 231),
                                        QLib4GraphicUtils::RGBColor(180, 174, 160), 16,
                                        QLib4GraphicUtils::TRect{0, 0, image.width(), image.height()}, false);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, caption);
    return image;
}

// Searches depth first with an explicit stack and returns null when the project is closed or the
// ID is gone.
TDataObject* TPictDragObject::Resolve(int32_t AID) const
{
    TDataObject* root = FProject && FProject->IsOpen() ? FProject->Data() : nullptr;
    if (!root)
        return nullptr;
    std::vector<TDataObject*> stack{root};
    while (!stack.empty()) {
        TDataObject* o = stack.back();
        stack.pop_back();
        if (o->ID() == AID)
            return o;
        // Pushed in reverse so that the first child is popped first, which visits the tree in its
        // natural order.
        for (int i = o->Count() - 1; i >= 0; --i)
            stack.push_back(o->GetItems(i));
    }
    return nullptr;
}

// Keeps the drag order, but may be shorter than the original selection.
std::vector<TDataObject*> TPictDragObject::SelectList() const
{
    std::vector<TDataObject*> list;
    for (int32_t id : FIDs)
        if (TDataObject* o = Resolve(id))
            list.push_back(o);
    return list;
}

TDataObject* TPictDragObject::SourceDataObject() const
{
    return FIDs.empty() ? nullptr : Resolve(FIDs.front());
}

TSelPict* TPictDragObject::SourcePict() const
{
    if (FSourcePictID < 0 || !FProject)
        return nullptr;
    // The picture only while the first dragged object still shows it.
    TSelPict* pict = PictOf(FProject, SourceDataObject());
    // If the object was given another picture during the drag, the ID differs and the result is
    // null.
    return pict && pict->ID() == FSourcePictID ? pict : nullptr;
}
