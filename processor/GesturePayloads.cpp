#include "processor/GesturePayloads.h"

#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/ModelViews.h"
#include "core/SharedTables.h"
#include "platform/ble/Executor.h"
#include "processor/PresetNodes.h"
#include "processor/ProcessorModel.h"
#include "processor/ProcessorServices.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
constexpr int firstMappingKey = 16;
constexpr int triggerResetDelayMs = 100;

// The mapping's click events, as the click editor names them.
enum ClickEvent : std::uint8_t
{
    momentoggle = 1,
    longPress = 2,
    momentary = 3,
    click = 6
};

enum ClickType
{
    trigger = 1,
    latching = 2
};

enum class KeyStroke
{
    none,
    full,
    down,
    up
};

// The controller's button event code carried in a value. A value whose integer part is not a byte
// (or that is no number) names no event, rather than converting to whatever the machine makes of it.
std::optional<std::uint8_t> eventCodeOf (float value)
{
    if (!(value > -1.0f && value < 256.0f))
        return std::nullopt;
    return static_cast<std::uint8_t> (static_cast<int> (value));
}

bool isMomentaryEvent (std::uint8_t mappingEvent)
{
    return mappingEvent == momentoggle || mappingEvent == momentary;
}

KeyStroke keyStrokeFor (std::uint8_t mappingEvent, std::uint8_t code)
{
    if ((code == click || code == longPress) && code == mappingEvent)
        return KeyStroke::full;
    if (code == 1 && isMomentaryEvent (mappingEvent))
        return KeyStroke::down;
    if ((code == 0 || code == 3 || code == 5) && isMomentaryEvent (mappingEvent))
        return KeyStroke::up;
    return KeyStroke::none;
}

// A "parameter_id" from a bank file or a saved state may be anything; -1 when it names nothing.
int parameterIndexOf (const juce::ValueTree& mapping)
{
    return model::Mapping (mapping).parameterIndex().value_or (-1);
}

juce::AudioProcessorParameter* parameterAt (juce::AudioPluginInstance* plugin, int index)
{
    if (plugin == nullptr || index < 0)
        return nullptr;
    const auto& parameters = plugin->getParameters();
    return index < parameters.size() ? parameters[index] : nullptr;
}

// Parameters are normalised: a curve reaching past its ends, or a tap or vibrato value out of range,
// still moves the parameter only within 0 to 1, and something that is no number moves nothing.
void setParameter (juce::AudioProcessorParameter& parameter, float value)
{
    if (std::isfinite (value))
        parameter.setValue (std::clamp (value, 0.0f, 1.0f));
}

void toggle (juce::AudioProcessorParameter& parameter)
{
    parameter.setValue (parameter.getValue() > 0.0f ? 0.0f : 1.0f);
}
} // namespace

GesturePayloads::Mapping::Mapping (const juce::ValueTree& mappingTree, juce::AudioPluginInstance* plugin)
    : tree (mappingTree)
    , type (model::Mapping (tree).type())
    , points (model::Mapping (tree).points())
    , curveType (model::Mapping (tree).curveType())
    , event (model::Mapping (tree).buttonEvent().event)
    , clickType (model::Mapping (tree).clickType())
    , parameter (parameterAt (plugin, parameterIndexOf (tree)))
    , hasKeyCommand (model::Mapping (tree).keyCommand().has_value())
    , keyCommand (hasKeyCommand ? juce::KeyPress::createFromDescription (*model::Mapping (tree).keyCommand())
                                : juce::KeyPress())
{
}

class GesturePayloads::Reading
{
public:
    explicit Reading (GesturePayloads& payloadsToRead)
        : payloads (payloadsToRead)
    {
        // Counted before the publication is taken: the message thread frees only what was replaced
        // while nobody read.
        payloads.readers.fetch_add (1);
        publication = payloads.published.load();
    }

    ~Reading() { payloads.readers.fetch_sub (1); }

    Publication* publication = nullptr;

private:
    GesturePayloads& payloads;

    JUCE_DECLARE_NON_COPYABLE (Reading)
};

GesturePayloads::GesturePayloads (ProcessorModel& modelToUse, const PresetNodes& presetNodes,
                                  std::shared_ptr<ble::Executor> executorToUse,
                                  std::shared_ptr<KeyboardOutput> keyboardToUse)
    : model (modelToUse)
    , nodes (presetNodes)
    , executor (std::move (executorToUse))
    , keyboard (std::move (keyboardToUse))
{
    model.getState().addListener (this);
    publishCurrentPreset();
}

GesturePayloads::~GesturePayloads()
{
    self.reset();
    model.getState().removeListener (this);
    clear();
}

void GesturePayloads::handleKestrovaPayload (const Yuvo::GesturePayload& payload,
                                             const juce::String& controller)
{
    if (paused)
        return;

    const Reading reading (*this);
    auto* publication = reading.publication;
    if (publication == nullptr)
        return;

    auto anyShown = false;
    for (std::size_t i = 0; i < publication->numMappings; ++i)
    {
        const auto& mapping = publication->mappings[i];
        const auto key = static_cast<int> (i) + firstMappingKey;

        for (const auto& pair : payload)
        {
            if (pair.key != key || !std::isfinite (pair.value))
                continue;

            if (mapping.parameter != nullptr)
                apply (mapping, *mapping.parameter, pair.value);

            if (mapping.hasKeyCommand)
                playKeyCommand (mapping, pair.value, controller);

            if (mapping.type != MappingType::Click)
            {
                publication->shown[i].store (pair.value, std::memory_order_relaxed);
                publication->shownMappings.fetch_or (1u << i, std::memory_order_release);
                anyShown = true;
            }
        }
    }

    // One task shows what every payload left since the last one ran: a window that is busy for a
    // while gets the latest values, not a queue of them.
    if (anyShown && !publication->showPosted.exchange (true))
        executor->post (
            [weak = std::weak_ptr (self), generation = publication->generation]
            {
                if (const auto payloads = weak.lock())
                    (*payloads)->showValues (generation);
            });
}

void GesturePayloads::showValues (std::uint64_t generation)
{
    const auto found = std::find_if (publications.begin(), publications.end(),
                                     [generation] (const auto& p) { return p->generation == generation; });
    if (found == publications.end())
        return;

    auto& publication = **found;
    publication.showPosted.store (false);
    const auto shown = publication.shownMappings.exchange (0, std::memory_order_acquire);
    for (std::size_t i = 0; i < publication.numMappings; ++i)
        // Written past this collaborator's own listener: a value shown changes no mapping.
        if ((shown & (1u << i)) != 0)
            publication.mappings[i].tree.setPropertyExcludingListener (
                this, IDs::display_norm_t, (double) publication.shown[i].load (std::memory_order_relaxed),
                nullptr);
}

void GesturePayloads::publishCurrentPreset()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto next = std::make_unique<Publication>();
    next->generation = ++lastGeneration;
    currentPreset = model.getCurrentPreset();
    // Every mapping has the current preset as parent; only a PRESET has a plug-in to move.
    next->node = currentPreset.hasType (IDs::PRESET) ? nodes.getNodeForPreset (currentPreset) : nullptr;
    auto* plugin = next->node != nullptr
                       ? dynamic_cast<juce::AudioPluginInstance*> (next->node->getProcessor())
                       : nullptr;
    for (const auto& child : currentPreset)
    {
        if (!child.hasType (IDs::MAPPING))
            continue;
        next->mappings[next->numMappings++] = Mapping (child, plugin);
        // Only the first eight mappings have keys.
        if (next->numMappings == maxMappings)
            break;
    }

    published.store (next.get());
    publications.push_back (std::move (next));
    collectGarbage();
}

void GesturePayloads::collectGarbage()
{
    // A payload that starts from here on takes the latest; one under way may hold any other.
    if (publications.size() > 1 && readers.load() == 0)
        publications.erase (publications.begin(), publications.end() - 1);
}

void GesturePayloads::clear()
{
    jassert (readers.load() == 0);
    published.store (nullptr);
    publications.clear();
}

juce::AudioPluginInstance* GesturePayloads::findPlugin (const juce::ValueTree& preset) const
{
    // A controller's front preset is edited without a plug-in of its own.
    if (!preset.hasType (IDs::PRESET))
        return nullptr;
    const auto node = nodes.getNodeForPreset (preset);
    return node != nullptr ? dynamic_cast<juce::AudioPluginInstance*> (node->getProcessor()) : nullptr;
}

juce::AudioProcessorParameter* GesturePayloads::getPluginParameter (const juce::ValueTree& mapping) const
{
    return parameterAt (findPlugin (mapping.getParent()), parameterIndexOf (mapping));
}

void GesturePayloads::updatePluginParam (const juce::ValueTree& mapping,
                                         juce::AudioProcessorParameter& parameter, float value) const
{
    apply (Mapping (mapping), parameter, value);
}

void GesturePayloads::apply (const Mapping& mapping, juce::AudioProcessorParameter& parameter,
                             float value) const
{
    switch (mapping.type)
    {
        case MappingType::Tilt:
        case MappingType::Pan:
        case MappingType::Roll:
            setParameter (parameter, mapThroughCurve (value, mapping.points, mapping.curveType).y);
            return;
        case MappingType::Click:
            break;
        default:
            setParameter (parameter, value);
            return;
    }

    const auto code = eventCodeOf (value);
    if (!code)
        return;

    switch (mapping.event)
    {
        case click:
        case longPress:
            if (*code != mapping.event)
                return;
            if (mapping.clickType == trigger)
            {
                parameter.setValue (1.0f);
                scheduleTriggerReset (mapping.tree);
            }
            else if (mapping.clickType == latching)
            {
                toggle (parameter);
            }
            return;
        case momentoggle:
            if (*code == 1 || *code == 3 || *code == 5)
                toggle (parameter);
            return;
        case momentary:
            if (*code == 0 || *code == 1 || *code == 3 || *code == 5)
                toggle (parameter);
            return;
        default:
            return;
    }
}

void GesturePayloads::scheduleTriggerReset (const juce::ValueTree& mapping) const
{
    // Looked up again when due: the mapping, its plug-in or the processor may be gone by then.
    executor->postAfter (triggerResetDelayMs,
                         [weak = std::weak_ptr (self), mapping]
                         {
                             if (const auto payloads = weak.lock())
                                 if (auto* parameter = (*payloads)->getPluginParameter (mapping))
                                     parameter->setValue (0.0f);
                         });
}

void GesturePayloads::playKeyCommand (const Mapping& mapping, float value, const juce::String& controller)
{
    const auto code = eventCodeOf (value);
    if (!code || !mapping.keyCommand.isValid())
        return;

    const auto stroke = keyStrokeFor (mapping.event, *code);
    if (stroke == KeyStroke::none)
        return;

    executor->post (
        [weak = std::weak_ptr (self),
         held = HeldKey{mapping.tree, mapping.keyCommand, mapping.event, controller}, stroke,
         generation = keyGeneration.load()]
        {
            if (const auto payloads = weak.lock();
                payloads != nullptr && (*payloads)->isCurrent (generation, held.controller))
                (*payloads)->typeKeyCommand (held, stroke != KeyStroke::up, stroke != KeyStroke::down);
        });
}

bool GesturePayloads::isCurrent (std::uint32_t generation, const juce::String& controller) const
{
    const auto own = controllerReleasedAt.find (controller);
    return generation >= allReleasedAt && (own == controllerReleasedAt.end() || generation >= own->second);
}

void GesturePayloads::typeKeyCommand (const HeldKey& stroke, bool down, bool up)
{
    if (keyboard == nullptr)
    {
        if (!missingKeyboardLogged)
            logMessage ("Key commands are not sent: this program has no keyboard output");
        missingKeyboardLogged = true;
        return;
    }

    // A mapping deleted or changed since its key was posted has had its keys released already.
    if (down && !stillSends (stroke))
        return;

    const auto held =
        std::find_if (heldKeys.begin(), heldKeys.end(),
                      [&stroke] (const HeldKey& k)
                      { return k.mapping == stroke.mapping && k.controller == stroke.controller; });
    // A mapping holds its key once for each controller: a second press would leave a holder that no
    // release ends, and a release of a key it does not hold would take the key from another mapping or
    // controller that does.
    if (held != heldKeys.end() ? down && !up : up && !down)
        return;
    if (down)
        keyboard->press (stroke.key);
    if (up)
        keyboard->release (stroke.key);

    if (!up)
        heldKeys.push_back (stroke);
    else if (!down)
        heldKeys.erase (held);
}

bool GesturePayloads::stillSends (const HeldKey& stroke) const
{
    if (!stroke.mapping.isAChildOf (model.getState()))
        return false;
    const Mapping now (stroke.mapping);
    return now.hasKeyCommand && now.keyCommand == stroke.key && now.event == stroke.event;
}

void GesturePayloads::releaseKeysOfChangedMappings()
{
    for (auto held = heldKeys.begin(); held != heldKeys.end();)
    {
        if (stillSends (*held))
        {
            ++held;
            continue;
        }
        if (keyboard != nullptr)
            keyboard->release (held->key);
        held = heldKeys.erase (held);
    }
}

void GesturePayloads::releaseHeldKeys()
{
    allReleasedAt = ++keyGeneration;
    controllerReleasedAt.clear();
    heldKeys.clear();
    if (keyboard != nullptr)
        keyboard->releaseHeldKeys();
}

void GesturePayloads::releaseHeldKeysOf (const juce::String& controller)
{
    JUCE_ASSERT_MESSAGE_THREAD
    controllerReleasedAt[controller] = ++keyGeneration;
    for (auto held = heldKeys.begin(); held != heldKeys.end();)
    {
        if (held->controller != controller)
        {
            ++held;
            continue;
        }
        if (keyboard != nullptr)
            keyboard->release (held->key);
        held = heldKeys.erase (held);
    }
}

bool GesturePayloads::concernsCurrentPreset (const juce::ValueTree& tree) const
{
    // The preset's own mappings and plug-in, and where the current preset is chosen: the root, the
    // banks and their selection, the controllers and what they edit.
    if (currentPreset.isValid() && (tree == currentPreset || tree.isAChildOf (currentPreset)))
        return true;
    return tree.hasType (IDs::KESTROVA) || tree.hasType (IDs::PRESET_BANK) || tree.hasType (IDs::DEVICES) ||
           tree.hasType (IDs::YUVO);
}

void GesturePayloads::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (concernsCurrentPreset (tree))
        publishCurrentPreset();
    if (property == IDs::key_command || property == IDs::button_event)
        releaseKeysOfChangedMappings();
}

void GesturePayloads::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    if (concernsCurrentPreset (parent))
        publishCurrentPreset();
}

void GesturePayloads::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (concernsCurrentPreset (parent))
        publishCurrentPreset();
    releaseKeysOfChangedMappings();
}

void GesturePayloads::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    if (concernsCurrentPreset (parent))
        publishCurrentPreset();
}

void GesturePayloads::valueTreeRedirected (juce::ValueTree&)
{
    publishCurrentPreset();
    releaseKeysOfChangedMappings();
}
