// Runs alone in its process: checks the state before any language is selected.
#include <gtest/gtest.h>

#include "i18n/i18n.hpp"

TEST(DefaultLanguage, FirstTSelectsEnAU) {
    EXPECT_EQ(i18n::Selected(), "");
    EXPECT_EQ(i18n::T("Server %s has been deleted", "prod"), "Server prod has been deleted");
    EXPECT_EQ(i18n::Selected(), "en-AU");
    EXPECT_EQ(i18n::T("Uploading file %s", "a.zip"), "Uploading file a.zip");
    EXPECT_FALSE(i18n::Load("fr"));
    EXPECT_EQ(i18n::Selected(), "fr");
}
