#include "core/ProcessorServices.h"

ProcessorServices createDefaultProcessorServices()
{
    return {};
}
