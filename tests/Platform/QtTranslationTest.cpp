/*
 * Installs Qt's German catalogue twice, then reads the captions of a button box; the box is
 * created after the installation so that its standard texts are already translated, and the test
 * is skipped where no catalogue is found.
 */
#include "Platform/QtTranslation.h"
#include <QDialogButtonBox>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(QtTranslationTest, StandardButtonsSpeakGerman)
{
    if (QtTranslation::GermanCatalogue().isEmpty())
        GTEST_SKIP() << "needs Qt's German catalogue qtbase_de.qm (package qt6-translations-l10n)";
    ASSERT_TRUE(QtTranslation::InstallGerman());
    EXPECT_TRUE(QtTranslation::InstallGerman()) << "a second call keeps the catalogue";
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
    // Removes the ampersand that marks the keyboard shortcut, so "&Ja" would compare as "Ja".
    auto text = [&box](QDialogButtonBox::StandardButton AButton) {
        return box.button(AButton)->text().remove(QLatin1Char('&'));
    };
    EXPECT_EQ(text(QDialogButtonBox::Cancel), QStringLiteral("Abbrechen"));
    EXPECT_EQ(text(QDialogButtonBox::Yes), QStringLiteral("Ja"));
    EXPECT_EQ(text(QDialogButtonBox::No), QStringLiteral("Nein"));
}
