/*
 * Checks a string list in both modes. Sorted, it places each new entry by comparison and applies
 * the duplicates rule; unsorted, it keeps the order of adding. Attached objects move with their
 * strings.
 */
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlStringList.h"
#include <gtest/gtest.h>

TEST(RtlStringList, SortedWithDuplicatesRule)
{
    TStringList l;
    l.SetSorted(true);
    for (const char* s : {"Birne", "apfel", "Cola", "Apfel", "birne"})
        l.Add(QString::fromLatin1(s));
    // Without regard to case, the first spelling stays.
    EXPECT_EQ(l.ToQStringList(), (QStringList{"apfel", "Birne", "Cola"}));
    int index = -1;
    EXPECT_TRUE(l.Find(QStringLiteral("COLA"), index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(l.Find(QStringLiteral("banane"), index));
    // Find sets the index on a miss too: banane would go between apfel and Birne, at 1.
    EXPECT_EQ(index, 1);

    l.SetDuplicates(TDuplicates::dupError);
    EXPECT_THROW(l.Add(QStringLiteral("APFEL")), EListError);
    EXPECT_EQ(l.Count(), 3);
    l.SetDuplicates(TDuplicates::dupAccept);
    int obj = 0;
    // The accepted duplicate lands behind the equal apfel at 0.
    EXPECT_EQ(l.AddObject(QStringLiteral("APFEL"), &obj), 1);
    EXPECT_EQ(l.Objects(1), &obj);

    l.SetCaseSensitive(true);
    l.SetDuplicates(TDuplicates::dupIgnore);
    EXPECT_TRUE(l.Find(QStringLiteral("Cola"), index));
    EXPECT_FALSE(l.Find(QStringLiteral("cola"), index));
}

TEST(RtlStringList, UnsortedKeepsOrderAndObjects)
{
    TStringList l;
    int a = 1, b = 2;
    l.AddObject(QStringLiteral("z"), &a);
    l.AddObject(QStringLiteral("a"), &b);
    l.Add(QStringLiteral("z"));
    EXPECT_EQ(l.ToQStringList(), (QStringList{"z", "a", "z"}));
    EXPECT_EQ(l.IndexOfObject(&b), 1);
    l.SetSorted(true);
    EXPECT_EQ(l.ToQStringList(), (QStringList{"a", "z", "z"}));
    EXPECT_EQ(l.Objects(0), &b);
    EXPECT_THROW(l.Strings(3), EListError);
    // A sorted list would reorder the parsed parts.
    l.SetSorted(false);
    // A blank separates parts just as the semicolon does, except inside quotes. The two semicolons
    // at the end each add one more entry, which makes five.
    l.SetDelimitedText(QStringLiteral("\"a b\";c \"d;e\";;"), u';', u'"');
    EXPECT_EQ(l.ToQStringList(), (QStringList{"a b", "c", "d;e", "", ""}));
}
