#pragma once
// The drag of the check page: person pictures, poses or groups of the open
// project, dragged between the thumbnail views, the pose-name column and the
// project tree.
//
// - The drag runs a nested event loop, in which anything may happen to the
//   tree; the object therefore keeps the dragged objects' IDs and the
//   project, and SelectList()/SourceDataObject()/SourcePict() look them up
//   again each time. An object deleted meanwhile is simply gone from the
//   list, never a dangling pointer.
// - The drag image is built once, from the first dragged object: for person
//   pictures their previews cascade 10 pixels apart, the first dragged on
//   top at the top left, hot spot where the thumbnail was grabbed; for a
//   pose or group its caption on the grey gradient, hot spot at (0, 0).
#include "QLib/QLib4/Graphic/QLib4BitmapDragObject.h"

#include <cstdint>
#include <vector>

class TDataObject;
class TProject;
class TSelPict;

class TPictDragObject : public TQLBitmapDragObject {
public:
    // An empty drag: it carries nothing and no drop accepts it.
    explicit TPictDragObject(QWidget* ASource);
    TPictDragObject(QWidget* ASource, TProject* AProject, TDataObject* ASourceDataObject, TEndDragEvent AOnEndDrag);
    // An empty list leaves the drag empty.
    TPictDragObject(QWidget* ASource, TProject* AProject, const std::vector<TDataObject*>& ASelectList,
                    TEndDragEvent AOnEndDrag, int AXCenterOff, int AYCenterOff);

    // All dragged objects that still exist, in the order they were given.
    std::vector<TDataObject*> SelectList() const;
    // The first dragged object; nullptr when it is gone.
    TDataObject* SourceDataObject() const;
    // The picture of the first dragged object; nullptr for a pose or group.
    TSelPict* SourcePict() const;
    int XCenterOff() const { return FXCenterOff; }
    int YCenterOff() const { return FYCenterOff; }
    bool IsEmpty() const { return FIDs.empty(); }

    // The drag image for these objects and where it is held.
    static QImage BuildDragImage(TProject* AProject, const std::vector<TDataObject*>& AList, int AXCenterOff,
                                 int AYCenterOff, QPoint& AHotSpot);

private:
    TDataObject* Resolve(int32_t AID) const;
    TProject* FProject = nullptr;
    std::vector<int32_t> FIDs;
    int32_t FSourcePictID = -1;
    int FXCenterOff = 0;
    int FYCenterOff = 0;
};
