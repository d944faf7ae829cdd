#include "ui/mappings/MappingRules.h"

#include "core/BezierPoints.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/MappingText.h"
#include "core/ModelViews.h"
#include "core/SharedTables.h"
#include "core/TreeHelpers.h"
#include "ui/mappings/SoloedMappings.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

juce::ValueTree createDefaultMapping (int kind)
{
    juce::ValueTree mapping (IDs::MAPPING);
    mapping.setProperty (IDs::id, createRandomId(), nullptr);
    mapping.setProperty (IDs::type, kind, nullptr);

    const auto name = mappingTypeNames.find (kind);
    mapping.setProperty (IDs::name, name != mappingTypeNames.end() ? name->second : juce::String(), nullptr);

    switch (kind)
    {
        case Tilt:
        case Pan:
        case Roll:
        {
            // The curve starts at the middle of the movement and rises to full output at its end.
            BezierPoints points;
            points.values = {0.5f, 0.0f, 0.75f, 0.5f, 0.75f, 0.5f, 1.0f, 1.0f};
            mapping.setProperty (IDs::points, curvePointsToString (points), nullptr);
            mapping.setProperty (IDs::curve_type, 1, nullptr);
            mapping.setProperty (IDs::center_value, 0.0, nullptr);
            break;
        }
        case Vibrato:
            mapping.setProperty (IDs::sensitivity, 0.75, nullptr);
            break;
        case Tap:
            mapping.setProperty (IDs::tap_sensitivity, 0.5, nullptr);
            break;
        case Click:
        {
            Yuvo::ButtonEvent middleButtonClick;
            middleButtonClick.button = 1;
            middleButtonClick.event = 6;
            mapping.setProperty (IDs::button_event, buttonEventToString (middleButtonClick), nullptr);
            mapping.setProperty (IDs::click_type, 1, nullptr);
            break;
        }
        default:
            break;
    }

    return mapping;
}

bool isMappingDimmed (const juce::ValueTree& mapping)
{
    const model::Mapping view (mapping);
    return view.mute() || (!view.solo() && SoloedMappings::siblingIsSoloed (mapping));
}

bool isInStandaloneBank (const juce::ValueTree& mapping)
{
    return mapping.getParent().hasType (IDs::PRESET) && hasAncestorOfType (mapping, IDs::YUVO);
}

void applySoloClick (juce::ValueTree mapping, bool on, bool ctrlHeld)
{
    if (!ctrlHeld)
        for (auto sibling : mapping.getParent())
            if (sibling != mapping && sibling.hasType (mapping.getType()))
                sibling.removeProperty (IDs::solo, nullptr);

    mapping.setProperty (IDs::solo, on, nullptr);
}

void assignPluginParameter (juce::ValueTree mapping, int itemIndex, const juce::String& name,
                            juce::UndoManager* undoManager)
{
    if (itemIndex <= 0)
    {
        mapping.removeProperty (IDs::parameter_id, undoManager);
        mapping.removeProperty (IDs::parameter_name, undoManager);
        return;
    }

    mapping.setProperty (IDs::parameter_id, itemIndex - 1, undoManager);
    mapping.setProperty (IDs::parameter_name, name, undoManager);
}

void releaseParameterFromSiblings (const juce::ValueTree& mapping)
{
    if (!mapping.hasProperty (IDs::parameter_id))
        return;

    const auto parameter = mapping[IDs::parameter_id];
    for (auto sibling : getChildrenOfType (mapping.getParent(), IDs::MAPPING))
    {
        if (sibling != mapping && sibling.hasProperty (IDs::parameter_id) &&
            sibling[IDs::parameter_id] == parameter)
        {
            sibling.removeProperty (IDs::parameter_id, nullptr);
            sibling.removeProperty (IDs::parameter_name, nullptr);
        }
    }
}

int parameterItemIndex (const juce::ValueTree& mapping, int parameterCount)
{
    const auto parameter = model::Mapping (mapping).parameterIndex();
    return parameter && *parameter < parameterCount ? *parameter + 1 : -1;
}

int nextControllerSlot (const juce::ValueTree& mapping, const juce::ValueTree& devices)
{
    juce::ValueTree slot;
    if (isInStandaloneBank (mapping))
    {
        const auto parent = mapping.getParent();
        slot = parent.hasType (IDs::YUVO) ? parent : getParentOfType (parent, IDs::YUVO);
    }
    else
    {
        slot = devices.getChild (model::Mapping (mapping).controllerSlot());
    }

    const auto index = slot.isValid() ? slot.getParent().indexOf (slot) : -1;
    return 1 - (index & 1);
}

float directionAngle (const juce::ValueTree& mapping)
{
    constexpr auto pi = juce::MathConstants<float>::pi;
    const model::Mapping view (mapping);
    const auto points = view.points();
    const auto fallingCurve = points.p0().y > points.p3().y;

    switch (view.type())
    {
        case Tilt:
            return fallingCurve ? pi : 0.0f;
        case Pan:
            return fallingCurve ? 1.5f * pi : 0.5f * pi;
        case Roll:
            return fallingCurve ? 1.75f * pi : 0.25f * pi;
        case Vibrato:
            return view.sensitivity() < 0.0f ? 1.5f * pi : 0.5f * pi;
        default:
            return 0.0f;
    }
}

std::vector<int> kindAlternatives (int kind)
{
    std::vector<int> kinds;
    for (const auto& [other, icon] : mappingTypeIcons)
        if (other != kind)
            kinds.push_back (other);

    return kinds;
}

juce::Rectangle<int> centredSquare (juce::Rectangle<int> bounds)
{
    if (bounds.getWidth() > bounds.getHeight())
    {
        const auto d = (bounds.getWidth() - bounds.getHeight()) / 2;
        return bounds.withTrimmedLeft (d).withWidth (bounds.getWidth() - 2 * d);
    }

    const auto d = (bounds.getHeight() - bounds.getWidth()) / 2;
    return bounds.withTrimmedTop (d).withHeight (bounds.getHeight() - 2 * d);
}

FrameLayout layoutFrame (juce::Rectangle<int> bounds)
{
    FrameLayout layout;
    auto square = centredSquare (bounds);

    layout.kindSelector = square.removeFromLeft (30);
    layout.yuvoButton = {layout.kindSelector.getX(), layout.kindSelector.getBottom() - 30, 30, 30};

    auto top = square.removeFromTop (30);
    layout.nameBox = {top.getX() + 4, top.getY() + 4, juce::jmax (0, top.getWidth() - 38), 22};
    layout.deleteButton = top.removeFromRight (30).reduced (6);
    layout.remaining = square;
    return layout;
}

ButtonRowLayout layoutButtonRow (juce::Rectangle<int>& area, int buttonCount, const std::vector<int>& widths)
{
    const auto strip = area.removeFromBottom (buttonRowHeight + 8);
    auto row =
        juce::Rectangle<int> (strip.getX() + 6, strip.getY() + 4, juce::jmax (0, strip.getWidth() - 12),
                              juce::jmax (0, strip.getHeight() - 8));

    ButtonRowLayout layout;
    layout.buttons.resize ((std::size_t) juce::jmax (0, buttonCount));

    for (auto index = layout.buttons.size(); index-- > 0;)
    {
        const auto wanted = index < widths.size() ? widths[index] : 0;
        const auto size = juce::jmin (row.getWidth(), juce::jmax (row.getHeight(), wanted) + 4);
        const auto slice = row.removeFromRight (size);
        layout.buttons[index] = {slice.getX() + 2, row.getY(), juce::jmax (0, size - 4), row.getHeight()};
    }

    layout.rest = row;
    return layout;
}

std::vector<juce::Rectangle<int>> layoutKindSelector (juce::Rectangle<int> bounds, int alternativeCount)
{
    const auto width = bounds.getWidth();
    const auto gap =
        alternativeCount > 0
            ? juce::jmax (0, (bounds.getHeight() - width * (alternativeCount + 1)) / alternativeCount)
            : 0;

    std::vector<juce::Rectangle<int>> buttons;
    buttons.push_back (bounds.removeFromTop (juce::jmin (width, bounds.getHeight())).reduced (4));

    for (int i = 0; i < alternativeCount; ++i)
    {
        bounds.removeFromTop (gap);
        buttons.push_back (bounds.removeFromTop (juce::jmin (width, bounds.getHeight())).reduced (4));
    }

    return buttons;
}

std::vector<juce::Rectangle<int>> layoutAddFunctionButtons (juce::Rectangle<int> bounds, int buttonCount)
{
    const auto square = centredSquare (bounds);
    const auto rowsHeight = juce::jmax (0, square.getHeight() - 60);
    const auto firstRowHeight = juce::jmin ((int) (rowsHeight * 0.5), rowsHeight);
    const auto column = (int) (square.getWidth() * 0.3333333333333333);

    auto firstRow =
        juce::Rectangle<int> (square.getX(), square.getY() + 30, square.getWidth(), firstRowHeight);
    auto secondRow = juce::Rectangle<int> (square.getX(), firstRow.getBottom(), square.getWidth(),
                                           rowsHeight - firstRowHeight);

    std::vector<juce::Rectangle<int>> buttons;
    for (int i = 0; i < buttonCount; ++i)
        buttons.push_back (firstRow.getWidth() >= column ? firstRow.removeFromLeft (column)
                                                         : secondRow.removeFromLeft (column));

    return buttons;
}

KindButtonLayout layoutKindButton (juce::Rectangle<int> bounds)
{
    const auto height = bounds.getHeight();
    const auto top = juce::jmin ((int) (height * 0.6666666666666666), height);
    const auto inset = (int) (bounds.getWidth() * -0.35);

    KindButtonLayout layout;
    layout.text = bounds.withTrimmedTop (top);

    auto icon = juce::Rectangle<int> (bounds.getX() - inset, bounds.getY(),
                                      juce::jmax (0, bounds.getWidth() + 2 * inset), juce::jmax (0, top));
    layout.icon = centredSquare (icon).translated (0, (int) ((height - top) * 0.1));
    return layout;
}

juce::String midiNoteName (int note)
{
    return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
}

int auxMidiMenuId (const Yuvo::AuxMidi& aux)
{
    return ((aux.status & 0xf0) << 8) | (aux.data1 & 0x7f);
}

Yuvo::AuxMidi auxMidiForMenuId (int menuId, int midiChannel)
{
    Yuvo::AuxMidi aux;
    aux.status = static_cast<std::uint8_t> (((menuId >> 8) | (midiChannel & 0x0f)) & 0xff);
    aux.data1 = static_cast<std::uint8_t> (menuId & 0xff);
    aux.data2 = 0;
    return aux;
}

std::optional<juce::String> auxMidiButtonText (const juce::ValueTree& mapping)
{
    if (!mapping.hasProperty (IDs::aux_midi))
        return {};

    const auto aux = decodeAuxMidi (mapping);
    const auto kind = aux.status >> 4;
    if (kind < 0x8 || aux.data1 >= 128 || aux.data2 >= 128)
        return {};

    switch (kind)
    {
        case 0x9:
            return midiNoteName (aux.data1);
        case 0xb:
            return juce::String (aux.data1);
        case 0xe:
            return juce::String ("PB");
        default:
            return juce::String();
    }
}

juce::String keyCommandText (const juce::ValueTree& mapping)
{
    return juce::KeyPress::createFromDescription (mapping[IDs::key_command].toString()).getTextDescription();
}

std::optional<int> outputIdForMenuResult (int menuResult)
{
    if (menuResult <= 0)
        return {};

    return menuResult == 1 ? 0 : menuResult;
}

float quantisedAlpha (float alpha)
{
    return (float) juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0)) / 255.0f;
}

CoverFade::Step CoverFade::tick (juce::Point<int> mouse, bool mouseOverCell, float alpha)
{
    const auto moved = (int) lastMousePosition.toFloat().getDistanceFrom (mouse.toFloat()) != 0;
    lastMousePosition = mouse;

    if (fading)
    {
        // Each step looks at where the mouse is, so entering again turns a fade-in around.
        const auto next =
            quantisedAlpha (juce::jlimit (0.0f, 1.0f, alpha + (mouseOverCell ? -alphaStep : alphaStep)));
        const auto finished = mouseOverCell ? next <= 0.0f : next >= 1.0f;
        if (finished)
            fading = false;
        return {next, finished};
    }

    if (moved)
        stillTicks = 0;
    else if (++stillTicks > stillTicksBeforeFading)
        fading = true;

    return {alpha, false};
}

int mappingLimit (const juce::ValueTree& presetOrYuvofront)
{
    return presetOrYuvofront.hasType (IDs::YUVOFRONT) ? 6 : 8;
}

namespace
{
constexpr int cellPitch = 270;
constexpr int cellMargin = 5;

int mappingListColumns (int width)
{
    return juce::jmax (1, width / cellPitch);
}
} // namespace

juce::Point<int> mappingListSize (juce::Rectangle<int> area, int cellCount)
{
    auto rows = 0;
    if (area.getWidth() != 0)
        rows = juce::jmax (2, (cellCount + mappingListColumns (area.getWidth()) - 1) /
                                  mappingListColumns (area.getWidth()));
    return {area.getWidth(), juce::jmax (area.getHeight(), rows * cellPitch)};
}

juce::Range<int> mappingCellsBetween (int top, int bottom, int listWidth)
{
    const auto columns = mappingListColumns (listWidth);
    const auto firstRow = juce::jmax (0, top) / cellPitch;
    const auto endRow = juce::jmax (0, bottom + cellPitch - 1) / cellPitch;
    return {firstRow * columns, juce::jmax (firstRow, endRow) * columns};
}

juce::Rectangle<int> mappingCellBounds (int index, int listWidth)
{
    const auto columns = mappingListColumns (listWidth);
    return {cellMargin + (index % columns) * cellPitch, cellMargin + (index / columns) * cellPitch,
            cellPitch - 2 * cellMargin, cellPitch - 2 * cellMargin};
}

void releaseOutputFromOthers (const juce::ValueTree& mapping, const juce::Identifier& property,
                              juce::UndoManager* undoManager)
{
    const auto value = mapping[property];
    if (value.isVoid())
        return;

    for (auto child : mapping.getParent())
        for (const auto& output : {IDs::yuvofront_output_id, IDs::tap_velocity_output_id})
            if (child.hasProperty (output) && child[output] == value &&
                (child != mapping || output != property))
                child.removeProperty (output, undoManager);
}

juce::ValueTree createKindSuccessor (const juce::ValueTree& old, bool fromVibrato)
{
    const auto kind = model::Mapping (old).type();
    auto fresh = createDefaultMapping (kind);

    for (const auto& property : {IDs::parameter_id, IDs::yuvofront_output_id, IDs::parameter_name,
                                 IDs::yuvo_id, IDs::custom_mapping_name, IDs::mute, IDs::solo, IDs::aux_midi,
                                 IDs::curve_view_visible, IDs::curve_type})
        if (old.hasProperty (property))
            fresh.setProperty (property, old[property], nullptr);

    if ((kind == Tilt || kind == Pan || kind == Roll) && !fromVibrato)
        fresh.setProperty (IDs::points, old[IDs::points], nullptr);

    return fresh;
}

float vibratoHalfLength (float sensitivity)
{
    if (!(sensitivity > 0.0f))
        return 0.1f;
    if (sensitivity >= 1.0f)
        return 0.5f;
    return 0.1f + 0.4f * sensitivity;
}

float vibratoSensitivity (float halfLength)
{
    if (!(halfLength > 0.1f))
        return 0.0f;
    if (halfLength >= 0.5f)
        return 1.0f;
    return (halfLength - 0.1f) / 0.4f;
}

float tapPosition (float sensitivity)
{
    return 0.8f * sensitivity + 0.2f;
}

float tapSensitivity (float position)
{
    return (position - 0.2f) / 0.8f;
}

namespace
{
constexpr std::array<std::uint8_t, 3> controllerButtons{0, 1, 2};
constexpr std::array<std::pair<std::uint8_t, const char*>, 4> buttonEventNames{
    {{6, "Click"}, {2, "Long Press"}, {3, "Momentary"}, {1, "Momentoggle"}}};

template <typename Entries, typename Key>
std::uint8_t stepInList (const Entries& entries, Key key, std::uint8_t value, int step)
{
    const auto count = (int) entries.size();
    for (int i = 0; i < count; ++i)
        if (key (entries[(std::size_t) i]) == value)
            return key (entries[(std::size_t) (((i + step) % count + count) % count)]);

    return key (entries[step >= 0 ? 0 : (std::size_t) count - 1]);
}
} // namespace

std::uint8_t stepControllerButton (std::uint8_t button, int step)
{
    return stepInList (
        controllerButtons, [] (std::uint8_t b) { return b; }, button, step);
}

std::uint8_t stepButtonEvent (std::uint8_t event, int step)
{
    return stepInList (
        buttonEventNames, [] (const auto& entry) { return entry.first; }, event, step);
}

juce::String buttonEventName (std::uint8_t event)
{
    for (const auto& [value, name] : buttonEventNames)
        if (value == event)
            return name;
    return {};
}

bool offersClickType (std::uint8_t event)
{
    return event != 3 && event != 1;
}
