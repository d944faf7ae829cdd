#pragma once

#include "fsm/Rows.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <string>
#include <typeinfo>

namespace fsm
{
namespace detail
{
    inline std::string demangle (const char* mangled)
    {
        int status = 0;
        const std::unique_ptr<char, decltype (&std::free)> readable{
            abi::__cxa_demangle (mangled, nullptr, nullptr, &status), &std::free};
        return status == 0 && readable != nullptr ? std::string (readable.get()) : std::string (mangled);
    }
} // namespace detail

// The printable, qualified name of a machine, state, event, guard or action. Built once on first use
// (a function-local static, so two threads asking at once are safe) and never changed afterwards.
template <typename Type>
const char* get_type_name() noexcept
{
    static const std::string name = detail::demangle (typeid (Type).name());
    return name.c_str();
}

template <>
inline const char* get_type_name<terminate>() noexcept
{
    return "terminate";
}
} // namespace fsm
