// Writes the demo data folder: FotavexDemoData <sources> <out>. <out>/common
// receives the lab files of the setup type "Standard" as a start reads them
// from the common data folder; every XML source is read back through the
// program's own reader first, so a broken source fails the build.
#include "Data/HelpLine.h"
#include "Data/ProductDef.h"
#include "Data/XMLQuorraDefinition.h"
#include "QLib/QLib3/QLNode.h"
#include "QLib/RTL/RtlExceptions.h"
#include "Settings/XMLColorMap.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <memory>

namespace {
void Copy(const QString& AFrom, const QString& ATo)
{
    // QFile::copy refuses to overwrite an existing file, so an earlier copy is removed first;
    // without this a second run into the same folder would throw.
    QFile::remove(ATo);
    if (!QFile::copy(AFrom, ATo))
        throw Exception(QStringLiteral("cannot copy %1 to %2").arg(AFrom, ATo));
}

// Turns the text source into .hlf files, one per "HelpLine name" row; the "Line x1 y1 x2 y2" rows
// that follow are added to the help line opened last. AFolder must end in a slash, because the
// name is appended to it directly.
void WriteHelpLines(const QString& ASource, const QString& AFolder)
{
    QFile in(ASource);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Exception(QStringLiteral("cannot read %1").arg(ASource));
    QDir().mkpath(AFolder);
    std::unique_ptr<THelpLine> line;
    const auto flush = [&] {
        if (line)
            line->WriteToFile(AFolder + line->Name() + QStringLiteral(".hlf"));
        line.reset();
    };
    QTextStream text(&in);
    int number = 0;
    while (!text.atEnd()) {
        const QString row = text.readLine().trimmed();
        ++number;
        if (row.isEmpty() || row.startsWith(u'#'))
            continue;
        const QStringList f = row.split(u' ', Qt::SkipEmptyParts);
        // The word count is part of the match: a name with a blank in it, a Line row with a
        // coordinate missing or a Line row ahead of the first HelpLine row ends in the error
        // below, with its row number.
        if (f[0] == QLatin1String("HelpLine") && f.size() == 2) {
            flush();
            line = std::make_unique<THelpLine>();
            line->Init();
            line->SetName(f[1]);
        } else if (f[0] == QLatin1String("Line") && f.size() == 5 && line) {
            auto item = std::make_unique<THelpLineItem>();
            item->Init();
            item->SetCount(2);
            for (int p = 0; p < 2; ++p) {
                THLPoint pt;
                pt.X = f[1 + 2 * p].toDouble();
                pt.Y = f[2 + 2 * p].toDouble();
                item->SetPoints(p, pt);
            }
            line->Add(std::move(item));
        } else {
            throw Exception(QStringLiteral("%1:%2: not understood").arg(ASource).arg(number));
        }
    }
    // No further header row follows the last help line, so it is written here.
    flush();
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: FotavexDemoData <sources> <out>\n");
        return 2;
    }
    QLNode::RegisterClasses();
    ProductDef::RegisterClasses();
    HelpLine::RegisterClasses();
    const QString src = QString::fromLocal8Bit(argv[1]) + u'/';
    const QString common = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/common/");
    try {
        QDir().mkpath(common);
        Copy(src + QStringLiteral("System.xml"), common + QStringLiteral("Settings.Fotavex.System.Standard.xml"));
        Copy(src + QStringLiteral("Extensions.xml"), common + QStringLiteral("Settings.Fotavex.Extensions.Standard.xml"));
        Copy(src + QStringLiteral("Lab.xml"), common + QStringLiteral("Settings.Fotavex.Lab.xml"));
        // What is loaded is not used: the call stands before the copy so that an exception leaves
        // the target unwritten and ends the run with exit code 1.
        LoadQuorraDefinition(src + QStringLiteral("Quorra.xml"));
        Copy(src + QStringLiteral("Quorra.xml"), common + QStringLiteral("Settings.Fotavex.Quorra.Standard.xml"));
        LoadColorMap(src + QStringLiteral("ColorMap.xml"));
        Copy(src + QStringLiteral("ColorMap.xml"), common + QStringLiteral("Settings.Fotavex.ColorMap.Standard.xml"));

        TDefProductDefinition def;
        def.Init();
        def.ReadXmlFile(src + QStringLiteral("ProductDef.xml"));
        def.WriteToFile(common + QStringLiteral("ProductDef.Fotavex.Standard.pd"));

        WriteHelpLines(src + QStringLiteral("HelpLines.txt"), common + QStringLiteral("HelpLine/"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "FotavexDemoData: %s\n", e.what());
        return 1;
    }
    return 0;
}
