#pragma once
// What the main window asks of the work pages on its page control (the
// selection, the project check, the lab order and the thumbnails of the
// selection). A page is a widget that also implements TMainPage; the main
// window creates it on its sheet (see Main_Select.cpp, CreateMainPage) and
// sets the events below before the first UpdateMain.
//
// - The main window switches pages only through its view state; a page
//   asks for another page with OnChangeView and never switches itself.
// - UpdateMain runs whenever the page becomes the active one, after a
//   project was closed and after the options changed.
// - Keys reach DoKeyDown while the main window is active and no dialog is
//   open, before the focused control sees them (except Ctrl+PageUp and
//   Ctrl+PageDown, which the main window keeps, and the keys of the project
//   name field). Setting AKey to 0 consumes the key.
// - The operations after the common ones belong to one page each; the other
//   pages keep the empty defaults.
#include "Data/SelConst.h"
#include <QObject>
#include <Qt>
#include <functional>

class QWidget;
namespace VeskImportData {
class TVeskImportData;
}
using VeskImportData::TVeskImportData;

class TMainPage {
public:
    virtual ~TMainPage() = default;

    // The page's own widget (the frame on the sheet).
    virtual QWidget* PageWidget() = 0;
    // Refreshes the whole page.
    virtual void UpdateMain() = 0;
    // Refreshes what depends on the project's data and its lab services.
    virtual void UpdateProjectData() = 0;
    // A key the main window passes on; AKey is a Qt::Key, 0 once consumed.
    virtual void DoKeyDown(QObject* ASender, int& AKey, Qt::KeyboardModifiers AShift) = 0;

    // The page's data changed (the main window refreshes its caption).
    std::function<void(QObject* ASender)> OnChanged;
    // The page switched full screen (FotavexAppl->Fullscreen) on or off.
    std::function<void(QObject* ASender)> OnFullscreen;
    // The page wants another view state.
    std::function<void(QObject* ASender, SelConst::TViewState AViewState)> OnChangeView;

    // --- the project page
    // Forgets the closed project.
    virtual void Reset() {}

    // --- the selection page
    // The buttons "previous picture" and "next picture" (the mouse wheel
    // of the main window clicks them).
    virtual void bPrevClick() {}
    virtual void bNextClick() {}
    // "Bilder hinzufügen": the choice of the pictures of a new project.
    virtual void bSelectOpenClick() {}
    // Imports the partner's pictures of a new project.
    virtual void VeskImport(const TVeskImportData* AVeskImportData) { (void)AVeskImportData; }

    // --- the order page: "new project" and "project administration"
    // asked from the page.
    std::function<void(QObject* ASender)> OnNewProject;
    std::function<void(QObject* ASender)> OnOpenProject;
};
