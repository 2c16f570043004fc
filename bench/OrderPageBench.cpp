// The order page on a large project: 40 groups with one pose each, the
// persons spread over them (FX_BENCH_PERSONS, default 2,000 and then 5,000),
// 20 compilations of the demo catalogue, most persons ordering two of them.
// Measured, each with its aim beside it:
//   page switch (what the main window does when it shows the page)  < 100 ms
//   focus moved to another person in the project tree               <  50 ms
//   a compilation's box clicked with the 40 groups selected         < 100 ms
//   one frame of scrolling the product picker (a group of 60)       <= 16 ms
//   the upload preparation's SkipDialog plus its first page          < 100 ms
//   the compilation rows (refresh step 12) against the same data-model
//   calls made without widgets                                      <= 1.5x
//   (beside them, what a walk of the tree per compilation costs)
// The machine may be shared; the figures say what they are measured on.
#include "BenchSetup.h"
#include "DLG/PrepareUploadDLG.h"
#include "Data/Project.h"
#include "Data/ProductDef.h"
#include "Data/QSTreeList.h"
#include "Data/SelPict.h"
#include "Frame/OrderFRM.h"
#include "Frame/QSTreeView.h"
#include "Settings/FotavexApplication.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using FxBench::EnvInt;

namespace {
constexpr int KGroups = 40;
constexpr int KCollects = 20;

double Median(std::vector<double> AValues)
{
    if (AValues.empty())
        return 0;
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

double Max(const std::vector<double>& AValues)
{
    return AValues.empty() ? 0 : *std::max_element(AValues.begin(), AValues.end());
}

void Report(const char* AName, const std::vector<double>& AMs, const char* AAim)
{
    std::printf("  %-44s median %8.2f ms  max %8.2f ms  (aim %s)\n", AName, Median(AMs), Max(AMs), AAim);
}

double Ms(const QElapsedTimer& AT) { return AT.nsecsElapsed() / 1e6; }

constexpr int KPickerProducts = 60;

// The demo catalogue's picker groups hold one or two entries each (a group
// with borders shows one picker group per product, listing its borders),
// which gives the picker nothing to scroll. The bench's copy of the demo
// folder gets the same catalogue plus a borderless print group of
// KPickerProducts products, written the way the demo data are: from the XML
// source into the program's file.
bool WidenCatalogue(const QString& ARoot)
{
    QFile Source(QStringLiteral(FX_SOURCE_DIR "/demo/sources/ProductDef.xml"));
    if (!Source.open(QIODevice::ReadOnly))
        return false;
    QString Xml = QString::fromUtf8(Source.readAll());
    const qsizetype End = Xml.indexOf(QStringLiteral("</ProductGroupList>"));
    if (End < 0)
        return false;
    QString Group = QStringLiteral("  <ProductGroup ID=\"900\" Name=\"Formate\" Typ=\"1\">\n      <ProductList>");
    for (int i = 0; i < KPickerProducts; ++i)
        Group += QStringLiteral("\n        <Product ID=\"%1\" Name=\"Format %2\" Sort=\"1\"/>").arg(9001 + i).arg(i + 1);
    Group += QStringLiteral("\n      </ProductList>\n      <BorderList/>\n    </ProductGroup>\n  ");
    Xml.insert(End, Group);
    QTemporaryDir Work;
    const QString XmlName = Work.filePath(QStringLiteral("ProductDef.xml"));
    QFile Out(XmlName);
    if (!Out.open(QIODevice::WriteOnly) || Out.write(Xml.toUtf8()) < 0)
        return false;
    Out.close();
    TDefProductDefinition Def;
    Def.Init();
    Def.ReadXmlFile(XmlName);
    Def.WriteToFile(ARoot + QStringLiteral("/common/Kolvar/Fotavex/2.0/ProductDef.Fotavex.Standard.pd"));
    return true;
}

// Runs the event loop until ADone holds (or 10 s have passed).
void RunUntil(const std::function<bool()>& ADone)
{
    QElapsedTimer T;
    T.start();
    while (!ADone() && T.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Click(QWidget* AViewport, const QPoint& APos)
{
    const QPointF Local(APos);
    const QPointF Global(AViewport->mapToGlobal(APos));
    QMouseEvent Press(QEvent::MouseButtonPress, Local, Global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(AViewport, &Press);
    QMouseEvent Release(QEvent::MouseButtonRelease, Local, Global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(AViewport, &Release);
}

// Groups, poses and persons with a picture each; person n orders compilations
// n mod 20 and (n + 7) mod 20, every tenth orders nothing.
void FillProject(TProject* AProject, TDefProductDefinition* ADef, int APersons)
{
    TProdData Data;
    Data.Init();
    Data.UpdateDefinition(ADef);
    for (int i = 0; i < KCollects; ++i) {
        auto* C = static_cast<TProdCollect*>(Data.Add());
        C->SetName(QStringLiteral("Paket %1").arg(i + 1));
        auto* Pr = static_cast<TProduct*>(C->Add());
        Pr->SetBorderID(1);
        Pr->SetProductID(1001);
    }
    AProject->SetProdData(&Data);
    std::vector<int32_t> IDs;
    for (int i = 0; i < KCollects; ++i)
        IDs.push_back(AProject->ProdData()->GetProdCollect(i)->ID());
    std::vector<TDataObject*> Poses;
    for (int g = 0; g < KGroups; ++g) {
        TDataObject* G = AProject->Data()->Add();
        G->SetShortName(QStringLiteral("Klasse %1").arg(g + 1));
        TDataObject* Pose = G->Add();
        Pose->SetShortName(QStringLiteral("Einzel"));
        Poses.push_back(Pose);
    }
    for (int n = 0; n < APersons; ++n) {
        TSelPict* Pict = AProject->AddSelPict();
        TDataObject* Person = Poses[size_t(n * KGroups / APersons)]->Add();
        Person->SetShortName(QStringLiteral("Kind %1").arg(n + 1));
        TPictValue* Value = Person->GetPictByID(QSMeta::ProdValue);
        Value->SetPID(Pict->ID());
        Value->SetOrderCount(1);
        if (n % 10 != 0) {
            Value->IncludeProdCollect(IDs[size_t(n % KCollects)]);
            Value->IncludeProdCollect(IDs[size_t((n + 7) % KCollects)]);
        }
    }
}

void Run(TFotavexApplication& AAppl, int APersons)
{
    TProject* P = AAppl.Project();
    P->New();
    FillProject(P, AAppl.ProductDefinition(), APersons);
    std::printf("%d persons in %d groups, %d compilations\n", APersons, KGroups, KCollects);

    auto Page = std::make_unique<TfrmOrder>();
    Page->resize(1400, 900);
    Page->show();
    RunUntil([&] { return Page->isVisible(); });

    // Page switch: the main window asks the page to refresh itself, then it
    // paints and the events the refresh posted (the tree's delayed layout
    // and selection signal) run; left pending they would be counted to the
    // first focus change.
    std::vector<double> Switch;
    for (int i = 0; i < 8; ++i) {
        QElapsedTimer T;
        T.start();
        Page->UpdateMain();
        Page->repaint();
        QCoreApplication::processEvents();
        Switch.push_back(Ms(T));
    }
    Report("page switch", Switch, "< 100 ms");

    // Focus to another person: the selection rule runs on the next turn of
    // the event loop, then the compilation rows follow the new node.
    TDataObject* Root = P->Data();
    std::vector<double> Focus;
    for (int i = 0; i < 20; ++i) {
        TDataObject* Target = Root->GetItems(i % KGroups)->GetItems(0)->GetItems(i % 3);
        QStandardItem* Node = QSTreeList::FindTreeListNode(Page->tlProject->List(), Target);
        if (!Node)
            break;
        QElapsedTimer T;
        T.start();
        Page->tlProject->selectionModel()->setCurrentIndex(Node->index(), QItemSelectionModel::ClearAndSelect |
                                                                              QItemSelectionModel::Rows);
        RunUntil([&] { return Page->CurDataObject() == Target; });
        Page->tlProductCollection->viewport()->repaint();
        Page->tlProject->viewport()->repaint();
        Focus.push_back(Ms(T));
    }
    Report("tree focus change", Focus, "< 50 ms");

    // A box click with every group selected: press and release on the box.
    {
        QItemSelectionModel* Sel = Page->tlProject->selectionModel();
        Sel->clearSelection();
        for (int g = 0; g < KGroups; ++g)
            Sel->select(QSTreeList::FindTreeListNode(Page->tlProject->List(), Root->GetItems(g))->index(),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Sel->setCurrentIndex(QSTreeList::FindTreeListNode(Page->tlProject->List(), Root->GetItems(0))->index(),
                             QItemSelectionModel::NoUpdate);
        RunUntil([&] { return Page->CurDataObject() == Root->GetItems(0); });
    }
    std::vector<double> Box;
    for (int i = 0; i < 10; ++i) {
        const int Row = i % 4;
        QElapsedTimer T;
        T.start();
        Click(Page->tlProductCollection->viewport(), Page->StateImageRect(Row).center());
        QCoreApplication::processEvents();
        Page->tlProductCollection->viewport()->repaint();
        Page->tlProject->viewport()->repaint();
        Box.push_back(Ms(T));
    }
    std::printf("  (%zu of 40 groups selected)\n", Page->tlProject->SelectedObjects().size());
    Report("box click on 40 groups", Box, "< 100 ms");

    // Step 12 against its data-model calls.
    std::vector<double> Step, Model, PerCollect;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer T;
        T.start();
        Page->updStandardProdCollectRows();
        Step.push_back(Ms(T));
        // The same figures through the data model: one walk for all
        // compilations, then the focused node's boxes.
        T.restart();
        std::vector<const IQSProdCollect*> Collects;
        std::vector<bool> Validate;
        for (int c = 0; c < KCollects; ++c) {
            TProdCollect* C = P->ProdData()->GetProdCollect(c);
            Collects.push_back(C);
            Validate.push_back(C->Validate() == TValidateResult::vrOK);
        }
        const auto Tallies = Root->TallyOrders(Collects, Validate, AAppl.LaborMode());
        for (int c = 0; c < KCollects; ++c) {
            TProdCollect* C = P->ProdData()->GetProdCollect(c);
            C->SetPictCount(Tallies[size_t(c)].Prints);
            C->SetPictCountSingle(Tallies[size_t(c)].Pictures);
            (void)Page->CurDataObject()->GetState(C->ID());
        }
        Model.push_back(Ms(T));
        // A walk of the tree per compilation, as the rows were once filled.
        T.restart();
        for (int c = 0; c < KCollects; ++c) {
            TProdCollect* C = P->ProdData()->GetProdCollect(c);
            (void)Root->GetProductCount(C->ID(), false);
            (void)Root->GetProductCount(C->ID(), true);
            QString Msg;
            if (C->Validate() == TValidateResult::vrOK)
                (void)Root->OrderValidation(C, false, &Msg, AAppl.LaborMode());
        }
        PerCollect.push_back(Ms(T));
    }
    Report("step 12 (compilation rows)", Step, "<= 1.5x model");
    Report("  its data-model calls alone", Model, "-");
    Report("  a walk per compilation instead", PerCollect, "-");
    std::printf("  ratio of the medians %.2f (aim <= 1.5)\n", Median(Step) / std::max(1e-6, Median(Model)));

    // SkipDialog, and the first page when the wizard has one.
    std::vector<double> Prepare;
    bool Shown = false;
    for (int i = 0; i < 5; ++i) {
        TdlgPrepareUpload Dlg(Page.get());
        QElapsedTimer T;
        T.start();
        if (!Dlg.SkipDialog()) {
            Shown = true;
            Dlg.InitDialog();
            Dlg.show();
            Dlg.repaint();
        }
        Prepare.push_back(Ms(T));
        Dlg.hide();
    }
    Report(Shown ? "SkipDialog plus first page" : "SkipDialog (no page needed)", Prepare, "< 100 ms");

    // Picker scrolling in edit mode, one frame per step of the scroll bar.
    Page->SetEditMode(true);
    QCoreApplication::processEvents();
    QListWidget* Picker = Page->lbProductDef;
    // The group of the picker with the most products.
    int Best = 0, BestCount = -1;
    for (int g = 0; g < Page->lbProductGroupDef->count(); ++g) {
        Page->lbProductGroupDef->setCurrentRow(g);
        Page->lbProductGroupDefClick();
        if (Picker->count() > BestCount) {
            BestCount = Picker->count();
            Best = g;
        }
    }
    Page->lbProductGroupDef->setCurrentRow(Best);
    Page->lbProductGroupDefClick();
    Picker->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    Page->repaint();
    QScrollBar* Bar = Picker->verticalScrollBar();
    std::vector<double> Scroll;
    const int Range = std::max(1, Bar->maximum());
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer T;
        T.start();
        Bar->setValue((i * 20) % (Range + 1));
        Picker->viewport()->repaint();
        Scroll.push_back(Ms(T));
    }
    std::printf("  (picker visible %d, %d products, scroll range %d px)\n", int(Picker->isVisible()), Picker->count(),
                Bar->maximum());
    Report("picker scrolling, one frame", Scroll, "<= 16 ms");
    Page->SetEditMode(false);

    Page.reset();
    P->Close(true);
}
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication App(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir Root;
    if (!FxBench::PrepareDemo(Root.path())) {
        std::fprintf(stderr, "no demo data folder (build the target demo-data first)\n");
        return 1;
    }
    FxBench::RegisterProjectClasses();
    if (!WidenCatalogue(Root.path())) {
        std::fprintf(stderr, "the demo catalogue could not be widened\n");
        return 1;
    }
    qputenv("FOTAVEX_ROOT", Root.path().toUtf8());
    // The application starts only beside an Update file, as the program.
    const QString Update = QCoreApplication::applicationDirPath() + QStringLiteral("/Settings.Fotavex.Update.xml");
    if (!QFileInfo::exists(Update))
        QFile::copy(QStringLiteral(FX_SOURCE_DIR "/demo/sources/Update.xml"), Update);
    TFotavexApplication Appl;
    if (!Appl.Initialize()) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    const int Persons = EnvInt("FX_BENCH_PERSONS", 0);
    for (int N : Persons > 0 ? std::vector<int>{Persons} : std::vector<int>{2000, 5000})
        Run(Appl, N);
    Appl.Finalize();
    qunsetenv("FOTAVEX_ROOT");
    return 0;
}
