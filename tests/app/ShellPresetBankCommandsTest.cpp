#include "app/PresetBankCommands.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "processor/KestrovaAudioProcessor.h"
#include "tests/app/ShellDesktop.h"

#include <gtest/gtest.h>

namespace
{
// Pumps the message loop until the open alerts are gone; a bound, not a measurement.
void dismissAlert (int result)
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    if (auto* alert = modal.getModalComponent (0))
        alert->exitModalState (result);

    for (auto i = 0; i < 100 && modal.getNumModalComponents() > 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

class BankCommands : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("kestrova-banks");
        ASSERT_TRUE (folder.createDirectory());
        processor = std::make_unique<KestrovaAudioProcessor>();
    }

    void TearDown() override
    {
        processor.reset();
        folder.deleteRecursively();
    }

    juce::File folder;
    std::unique_ptr<KestrovaAudioProcessor> processor;
};
} // namespace

TEST (PresetBankCommands, NewBankHoldsOneSelectedPreset)
{
    const auto bank = createPresetBankTree();
    ASSERT_TRUE (bank.hasType (IDs::PRESET_BANK));
    EXPECT_EQ (bank[IDs::name].toString(), "New Preset Bank");
    ASSERT_EQ (bank.getNumChildren(), 1);

    const auto preset = bank.getChild (0);
    EXPECT_EQ (preset[IDs::name].toString(), "Preset");
    EXPECT_EQ (preset[IDs::id].toString().length(), 32);
    EXPECT_EQ (bank[IDs::selected_id].toString(), preset[IDs::id].toString());
    EXPECT_NE (createPresetBankTree().getChild (0)[IDs::id], preset[IDs::id]);
}

TEST_F (BankCommands, SavingWritesTheBankWithoutRunTimePropertiesAndRemembersTheFile)
{
    auto bank = processor->getCurrentPresetBank();
    ASSERT_GT (bank.getNumChildren(), 0);
    bank.getChild (0).setProperty (IDs::active, true, nullptr);

    const auto file = folder.getChildFile ("My Bank.xml");
    ASSERT_TRUE (saveBankToFile (*processor, file));

    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    const auto saved = juce::ValueTree::fromXml (file.loadFileAsString());
    ASSERT_TRUE (saved.hasType (IDs::PRESET_BANK));
    EXPECT_EQ (saved.getNumChildren(), bank.getNumChildren());
    EXPECT_FALSE (saved.getChild (0).hasProperty (IDs::active));
    EXPECT_TRUE (bank.getChild (0).hasProperty (IDs::active));
    EXPECT_EQ (processor->properties->getValue ("lastSaveFile"), file.getFullPathName());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1);
}

TEST_F (BankCommands, AFailedSaveIsReportedAndNotRememberedAsTheSaveFile)
{
    const auto good = folder.getChildFile ("good.xml");
    ASSERT_TRUE (saveBankToFile (*processor, good));

    const auto unreachable = folder.getChildFile ("missing folder/bank.xml");
    EXPECT_FALSE (saveBankToFile (*processor, unreachable));
    EXPECT_FALSE (unreachable.exists());
    EXPECT_EQ (processor->properties->getValue ("lastSaveFile"), good.getFullPathName());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
    dismissAlert (0);
}

TEST_F (BankCommands, ABankIsReplacedOnlyAfterTheUserConfirms)
{
    const auto originalName = processor->getCurrentPresetBank()[IDs::name].toString();

    confirmReplacePresetBank (*processor, createPresetBankTree(), "Create a New Preset Bank");
    dismissAlert (0);
    EXPECT_EQ (processor->getCurrentPresetBank()[IDs::name].toString(), originalName);

    confirmReplacePresetBank (*processor, createPresetBankTree(), "Create a New Preset Bank");
    dismissAlert (1);
    EXPECT_EQ (processor->getCurrentPresetBank()[IDs::name].toString(), "New Preset Bank");
    EXPECT_EQ (processor->state.getChildWithName (IDs::PRESET_BANK), processor->getCurrentPresetBank());
}

TEST_F (BankCommands, ConfirmingAfterTheProcessorHasGoneChangesNothing)
{
    confirmReplacePresetBank (*processor, createPresetBankTree(), "Load Default Preset Bank");
    processor.reset();
    dismissAlert (1);
    SUCCEED();
}
