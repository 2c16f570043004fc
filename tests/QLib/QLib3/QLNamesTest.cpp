// Lists of names read from streams that attach objects to the names: the
// names stay, the objects are freed (the sanitized build sees a leak), and
// a stream that breaks off behind the objects leaves the list empty.
#include "QLib/QLib3/QLNames.h"
#include "QLib/RTL/RtlStreams.h"
#include "support/ByteBuilder.h"

#include <gtest/gtest.h>

using namespace QLClasses;
using FxTest::TBytes;

namespace {
// Two names, the first with a nested string list attached, as a damaged
// "Select.dat" holds them.
QByteArray NamesWithObject()
{
    const QByteArray Nested = TBytes().Small(QLClassID_StringList).Count(1).Ansi("Objekt").Count(0).Byte(0).B;
    return TBytes().Count(2).Ansi("3b").Ansi("3a").Count(1).Raw(Nested).B;
}
}   // namespace

TEST(QLNames, ObjectsOnNamesAreDropped)
{
    struct TCase {
        const char* What;
        bool List;
        QByteArray Bytes;
        QStringList Names;   // empty: the read fails
    } Cases[] = {
        {"strings form", false, NamesWithObject(), {"3b", "3a"}},
        {"string-list form, sorted", true, TBytes().Raw(NamesWithObject()).Byte(4).B, {"3a", "3b"}},
        {"string-list form without its flags", true, NamesWithObject(), {}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        TStringList Names;
        Names.Add(QStringLiteral("vorher"));
        TBytesReadStream Stream(C.Bytes.constData(), C.Bytes.size());
        TQLReader Reader(&Stream);
        if (C.Names.isEmpty()) {
            EXPECT_THROW(ReadAnsiNameList(Reader, Names), EQLReadError);
            EXPECT_EQ(Names.Count(), 0);
            continue;
        }
        if (C.List)
            ReadAnsiNameList(Reader, Names);
        else
            ReadAnsiNames(Reader, Names);
        ASSERT_EQ(Names.Count(), C.Names.size());
        for (int I = 0; I < Names.Count(); ++I) {
            EXPECT_EQ(Names.Strings(I), C.Names[I]);
            EXPECT_EQ(Names.Objects(I), nullptr);
        }
    }
}
