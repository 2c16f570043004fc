#pragma once
// Set-up the benchmarks share: sizes from the environment, a program state
// without the application object, the classes the project files hold and a
// copy of the demo data folder.
#include "Data/HelpLine.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/ProgramState.h"
#include "Data/Product.h"
#include "Data/ProductDef.h"
#include "Data/Project.h"
#include "Data/QSCommon.h"
#include "Data/QSRoot.h"
#include "Data/SelPict.h"
#include "QLib/QLib3/QLNode.h"
#include "QLib/QLib4/Common/QLib4Classes.h"
#include "Settings/Template.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

namespace FxBench {

inline int EnvInt(const char* AName, int ADefault)
{
    const QByteArray v = qgetenv(AName);
    return v.isEmpty() ? ADefault : v.toInt();
}

// The measured value at the fraction AP of the sorted values (the nearest
// rank); 0 for none.
inline double Percentile(std::vector<double> AValues, double AP)
{
    if (AValues.empty())
        return 0;
    std::sort(AValues.begin(), AValues.end());
    return AValues[size_t(std::min<double>(AValues.size() - 1, AP * (AValues.size() - 1) + 0.5))];
}

inline double Median(std::vector<double> AValues) { return Percentile(std::move(AValues), 0.5); }

// The program state of a benchmark that runs without the application: its
// folders, and the answer to every question.
class TBenchState : public IProgramState {
public:
    const TRenderingRec& RenderingData() const override { return Rendering; }
    QString DataPath() const override { return Data; }
    QString SelectPath() const override { return Select; }
    bool LaborMode() const override { return false; }
    TDefProductDefinition* ProductDefinition() const override { return nullptr; }
    IXMLQuorraDefinition* QuorraDefinition() const override { return nullptr; }
    bool AskYesNo(const QString&) override { return Answer; }
    TRenderingRec Rendering;
    QString Data;
    QString Select;
    bool Answer = false;
};

// The classes the project file and the lab files hold, once per program.
inline void RegisterProjectClasses()
{
    static const bool done = [] {
        QLNode::RegisterClasses();
        QLib4Classes::RegisterQLib4Classes();
        QSCommon::RegisterClasses();
        Pose::RegisterClasses();
        ProductDef::RegisterClasses();
        Product::RegisterClasses();
        QSRoot::RegisterClasses();
        SelPict::RegisterClasses();
        InputList::RegisterClasses();
        Project::RegisterClasses();
        HelpLine::RegisterClasses();
        Template::RegisterClasses();
        return true;
    }();
    (void)done;
}

// Fills ARoot with a copy of the demo data folder; false when that fails
// (the target demo-data builds what it copies).
inline bool PrepareDemo(const QString& ARoot)
{
    return QProcess::execute(QStringLiteral("bash"), {QStringLiteral(FX_SOURCE_DIR "/scripts/demo-folder.sh"),
                                                      QStringLiteral(FX_BINARY_DIR), ARoot})
        == 0;
}

}   // namespace FxBench
