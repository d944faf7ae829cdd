#include "ui/widgets/RenamingLabel.h"

void RenamingLabel::focusGained (FocusChangeType)
{
    // The framework's label opens its editor here when Tab brings the focus.
}
