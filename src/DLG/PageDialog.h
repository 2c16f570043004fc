#pragma once
// A dialog of property pages: every tab sheet carries one page frame, and
// the dialog runs the frames' hooks with its own. Pages whose frame says so
// are hidden, and a page can only be switched to when its frame agrees.
#include "DLG/FotavexDLG.h"
#include "DLG/PageFrame.h"
#include <vector>

class TPageControl;

struct TPageRec {
    int32_t Index = -1;              // the index of the tab sheet
    TfrmPageFrame* Frame = nullptr;  // the frame on it; the sheet owns it
};

class TdlgPageDialog : public TdlgFotavex {
    Q_OBJECT
public:
    explicit TdlgPageDialog(QWidget* AOwner = nullptr);
    ~TdlgPageDialog() override;

    // Appends a tab sheet with AFrame on it (null: a sheet without frame)
    // and returns the sheet. The first sheet with a frame becomes the
    // active one.
    QWidget* AddPage(const QString& ACaption, TfrmPageFrame* AFrame);

    int GetPageFrameCount() const { return int(FPageFrameList.size()); }
    // The frame at a position of the list (null out of range).
    TfrmPageFrame* GetPageFrame(int AIndex) const;
    // The frame on the tab sheet ASheetIndex; null when that sheet has none.
    TfrmPageFrame* FindPageFrame(int ASheetIndex) const;

    bool CheckDialog() override;
    void InitDialog() override;
    void ApplyDialog() override;
    // Run when the dialog is shown: activates the active page's frame, then
    // requests updMain.
    void UpdateMain() override;

    // Receives OnDataChanged of every frame.
    virtual void PageFrameDataChanged(QObject* Sender) { (void)Sender; }

    TQLPanel* Shader1 = nullptr;
    TPageControl* AdvPageControl1 = nullptr;

private:
    // The list of frames: for every sheet in page order the first child
    // that is a page frame.
    void BuildPageFrameList();
    bool AdvPageControl1CanChange(int AToPage);
    void AdvPageControl1Change();

    std::vector<TPageRec> FPageFrameList;
};
