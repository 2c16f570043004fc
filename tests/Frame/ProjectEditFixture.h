#pragma once
// The check page on the application's open project, made on a copy of the
// demo data folder, its persons' pictures coming through the program's own
// picture reader from the camera samples; ProjectEditPage's project has two
// groups "Klasse 1a" and "Klasse 2", each with a pose "Portrait" of two
// persons. Helpers answer message boxes, wait for the page, rename and edit
// grids as the photographer does.
#include "DLG/FotavexMessageDLG.h"
#include "DLG/DialogTestUtil.h"
#include "Data/Project.h"
#include "Data/QSTreeList.h"
#include "Data/SelPict.h"
#include "Data/Task/CreateSelectListTask.h"
#include "Frame/ProjectEditFRM.h"
#include "Frame/QSTreeView.h"
#include "Platform/PropertyGrid.h"
#include "Settings/FotavexApplication.h"
#include "support/CameraSamples.h"
#include "support/DemoFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

namespace ProjectEditTest {
inline constexpr int16_t ValuePict = 505;

inline QString Name(const TDataObject* AObject)
{
    const TDataValue* v = AObject->GetValueByID(101);
    return v ? v->Data() : QString();
}

inline void SetName(TDataObject* AObject, const QString& AName)
{
    AObject->GetValueByID(101)->SetData(AName);
}

// Answers the next message box with AResult's button and keeps its text.
inline void AnswerNextBox(int AResult, QString* AText = nullptr)
{
    QTimer::singleShot(0, [AResult, AText] {
        auto* box = qobject_cast<TdlgMessage*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (AText)
            *AText = box->Text();
        box->done(AResult);
    });
}

inline bool WaitFor(const std::function<bool()>& ADone, int AMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!ADone()) {
        if (t.elapsed() > AMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The application on a copy of the demo data folder with the new project
// "Kita Sonnenschein", filled by the fixture's FillProject, and the check page
// shown on it; Changed counts the page's reports of a change.
class TProjectEditFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        FX_REQUIRE_CAMERA_SAMPLES();
        ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
        Appl = std::make_unique<TFotavexApplication>();
        ASSERT_TRUE(Appl->Initialize());
        P = Appl->Project();
        P->New();
        ASSERT_TRUE(P->IsOpen());
        SetName(P->Data(), QStringLiteral("Kita Sonnenschein"));
        ASSERT_NO_FATAL_FAILURE(FillProject());
        Page = std::make_unique<TfrmProjectEdit>();
        Page->resize(1100, 750);
        Page->tlProject->SetChangeDelay(0);
        Page->OnChanged = [this](QObject*) { ++Changed; };
        Page->show();
        Page->UpdateMain();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        Page.reset();
        FxTest::LeaveDemoFolder(Appl);
    }
    // The project's groups, poses and persons, before the page shows them.
    virtual void FillProject() = 0;
    // False when SetUp skipped or failed: a fixture's own SetUp stops then.
    static bool SetUpDone() { return !IsSkipped() && !HasFatalFailure(); }

    TDataObject* AddPerson(TDataObject* APose, const QString& ASample)
    {
        TCreateSelPictTask task(nullptr, FxTest::CameraSampleDir() + ASample, P);
        task.Execute();
        EXPECT_NE(task.SelPict(), nullptr);
        TDataObject* person = APose->Add();
        person->GetPictByID(ValuePict)->SetPID(task.SelPict()->ID());
        person->GetPictByID(ValuePict)->SetOrderCount(1);
        return person;
    }
    // Focuses the object's row and lets the page follow.
    void Focus(TDataObject* AObject)
    {
        ASSERT_TRUE(Page->tlProject->FocusObject(AObject));
        ASSERT_TRUE(WaitFor([&] { return Page->CurDataObject() == AObject; }, 10000));
    }

    QTemporaryDir Root;
    std::unique_ptr<TFotavexApplication> Appl;
    TProject* P = nullptr;
    std::unique_ptr<TfrmProjectEdit> Page;
    DlgTest::TShownErrors Errors;
    int Changed = 0;
};

// Two groups "Klasse 1a" and "Klasse 2", each with a pose "Portrait" of two
// persons.
class ProjectEditPage : public TProjectEditFixture {
protected:
    void FillProject() override
    {
        for (const char* g : {"Klasse 1a", "Klasse 2"}) {
            TDataObject* group = P->Data()->Add();
            SetName(group, QString::fromUtf8(g));
            TDataObject* pose = group->Add();
            SetName(pose, QStringLiteral("Portrait"));
            for (int i = 0; i < 2; ++i)
                AddPerson(pose, QStringLiteral("sample1.jpg"));
        }
    }
    TDataObject* Group(int AIndex) const { return P->Data()->GetItems(AIndex); }
    QString RowText(TDataObject* AObject, int AColumn = 0) const
    {
        QStandardItem* node = QSTreeList::FindTreeListNode(Page->tlProject->List(), AObject);
        if (!node)
            return QStringLiteral("<none>");
        const QModelIndex i = node->index().siblingAtColumn(AColumn);
        return i.data().toString();
    }
    // Types ANew into the name editor of the focused row and leaves it.
    void Rename(TDataObject* AObject, const QString& ANew)
    {
        Focus(AObject);
        ASSERT_TRUE(Page->tlProject->EditCurrent(0));
        auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        edit->insert(ANew);
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    void EditGrid(TPropertyGrid* AGrid, int ATag, const QString& AText)
    {
        const int row = AGrid->RowByTag(ATag);
        ASSERT_GE(row, 0);
        AGrid->PostEditor();
        // Enter moved the editor on to the next row; start from no row so
        // that focusing this one opens its editor.
        AGrid->setCurrentIndex(QModelIndex());
        AGrid->SetFocusedRow(row);
        QCoreApplication::processEvents();
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->selectAll();
        else
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, AText);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
};
}   // namespace ProjectEditTest
