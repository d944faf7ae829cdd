#pragma once

#include "app/StandaloneFilterWindow.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "processor/KestrovaAudioProcessor.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/ServerWindows.h"
#include "ui/KestrovaEditor.h"
#include "ui/views/MainView.h"

#include <gtest/gtest.h>

// A main window over a settings file of its own.
class MainWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("kestrova-window");
        ASSERT_TRUE (folder.createDirectory());
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        settings = std::make_unique<juce::PropertiesFile> (folder.getChildFile ("test.settings"), options);
    }

    void TearDown() override
    {
        window.reset();
        settings.reset();
        folder.deleteRecursively();
    }

    StandaloneFilterWindow& open()
    {
        window = std::make_unique<StandaloneFilterWindow> ("Shell Window Test", juce::Colours::black,
                                                           settings.get(), false);
        return *window;
    }

    // The window shown and active, with no start-up alert to take the keys: the consent is given, and
    // the MIDI driver and Bluetooth are there as far as the window knows.
    void openForTheKeyboard()
    {
        auto& mainWindow = open();
        processor().getModel().getState().setProperty (IDs::analytics_enabled, false, nullptr);
        processor().getModel().getState().setProperty (IDs::virtual_midi_driver_version, "test", nullptr);
        processor().getModel().getState().setProperty (IDs::bluetooth_status, 2, nullptr);
        mainWindow.setVisible (true);
        // This machine's adapter reports itself missing, which raises an alert that would take the keys:
        // the report is awaited and answered by an adapter that is there, which takes the alert away again.
        const auto devices =
            processor().getModel().getState().getOrCreateChildWithName (IDs::BLUETOOTH_DEVICES, nullptr);
        ASSERT_TRUE (messageLoop::runUntil ([&] { return devices.hasProperty (IDs::status); }));
        processor().getModel().getState().setProperty (IDs::bluetooth_status, 2, nullptr);
        messageLoop::deliverPosted (2);
        ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        ASSERT_TRUE (activateOnServer (mainWindow));
        messageLoop::deliverPosted();
    }

    MainView& mainView()
    {
        auto* content =
            dynamic_cast<StandaloneFilterWindow::MainContentComponent*> (window->getContentComponent());
        return dynamic_cast<KestrovaEditor&> (*content->getEditor()).getMainView();
    }

    KestrovaAudioProcessor& processor()
    {
        return *dynamic_cast<KestrovaAudioProcessor*> (window->getPluginHolder()->processor.get());
    }

    juce::File folder;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<StandaloneFilterWindow> window;
};
