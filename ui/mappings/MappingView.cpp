#include "ui/mappings/MappingView.h"

#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "core/SharedTables.h"
#include "ui/mappings/MappingRules.h"

MappingView::MappingView (juce::ValueTree mappingToEdit, juce::UndoManager& undo,
                          const std::optional<juce::StringArray>& parameterNames)
    : ViewBase (std::move (mappingToEdit), undo, parameterNames)
    , movementSlider (mapping, undoManager)
    , curve (mapping.hasProperty (IDs::curve_type) ? readCurveType (mapping) : curve::linear)
{
    curveTypeBox.setColour (juce::ComboBox::textColourId, Palette::text);

    for (auto* child : std::initializer_list<juce::Component*>{&movementSlider, &curve, &curveViewButton,
                                                               &curveTypeBox, &midiSelection})
        addAndMakeVisible (child);

    curve.onPointsChanged = [this] { writeCurvePoints (mapping, curve.getPoints(), &undoManager); };

    const auto points = readCurvePoints (mapping);
    movementSlider.setRange (points.p0().x, points.p3().x);
    curve.setPoints (points);

    directionButton.onClick = [this] { invertCurve(); };

    curveTypeBox.addItem ("Linear", curve::linear);
    curveTypeBox.addItem ("Quadratic", curve::quadratic);
    curveTypeBox.addItem ("Cubic", curve::cubic);
    curveTypeBox.setSelectedId (model::Mapping (mapping).curveType(), juce::dontSendNotification);
    curveTypeBox.onChange = [this]
    {
        if (curveTypeBox.getSelectedId() != 0)
            mapping.setProperty (IDs::curve_type, curveTypeBox.getSelectedId(), &undoManager);
    };
    curveTypeBox.setTooltip ("Choose the type of input/output mapping");

    showFace (model::Mapping (mapping).curveViewVisible());
    setDimmed (isMappingDimmed (mapping));
    mapping.addListener (this);
}

MappingView::~MappingView()
{
    mapping.removeListener (this);
}

void MappingView::showFace (bool curveVisible)
{
    curve.setVisible (curveVisible);
    curveTypeBox.setVisible (curveVisible);
    movementSlider.setVisible (!curveVisible);
}

void MappingView::setDimmed (bool dim)
{
    ViewBase::setDimmed (dim);
    for (auto* control : std::initializer_list<juce::Component*>{
             &kindSelector, &parameterBox, &nameLabel, &yuvoButton, &directionButton, &curveViewButton,
             &midiSelection, &movementSlider, &curve})
        control->setEnabled (!dim);
}

void MappingView::invertCurve()
{
    mapping.setProperty (IDs::points, curvePointsToString (::invertCurve (readCurvePoints (mapping))),
                         &undoManager);
}

void MappingView::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != mapping)
        return;

    if (handleFrameProperty (tree, property))
        return;

    if (property == IDs::display_norm_t)
    {
        triggerAsyncUpdate();
    }
    else if (property == IDs::points)
    {
        const auto points = readCurvePoints (mapping);
        curve.setPoints (points);
        movementSlider.setRange (points.p0().x, points.p3().x);
        updateDirectionRotation (directionButton);
    }
    else if (property == IDs::curve_view_visible)
    {
        showFace (model::Mapping (mapping).curveViewVisible());
        resized();
        repaint();
    }
    else if (property == IDs::curve_type)
    {
        const auto type = readCurveType (mapping);
        curveTypeBox.setSelectedId (type, juce::dontSendNotification);

        // An undo or redo brings the stored points back itself; rewriting them here would replace
        // them and cut the redo history.
        if (undoManager.isPerformingUndoRedo())
        {
            curve.setCurveType (type);
            curve.setPoints (readCurvePoints (mapping));
            return;
        }

        curve.setCurveType (type);
        writeCurvePoints (mapping, curve.getPoints(), &undoManager);
    }
}

void MappingView::handleAsyncUpdate()
{
    const auto input = (float) mapping[IDs::display_norm_t];
    if (!std::isfinite (input))
        return;

    const auto points = readCurvePoints (mapping);
    const auto type = readCurveType (mapping);
    curve.setDisplayValue (input);
    movementSlider.setDisplayValue (mapInputToDisplay (input, points, type));
}

void MappingView::resized()
{
    auto area = layoutSharedControls();

    const auto rest = mapping.getParent().hasType (IDs::YUVOFRONT)
                          ? layoutButtonRow (area, {&directionButton, &curveViewButton, &yuvofrontOutput})
                          : layoutButtonRow (area, {&directionButton, &curveViewButton, &muteButton,
                                                    &soloButton, &midiSelection});
    curveTypeBox.setBounds (rest.withWidth (juce::jmin (100, rest.getWidth())));

    area.removeFromRight (30);
    const auto face = centredSquare (area).reduced (4);
    curve.setBounds (face);
    movementSlider.setBounds (model::Mapping (mapping).type() == Roll ? face.reduced (15) : face);

    updateDirectionRotation (directionButton);
}
