#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>

// Compile-time lists of types: how a machine turns its rows into state, event and dependency lists.
namespace fsm::detail
{
template <typename... Types>
struct type_list
{
    static constexpr std::size_t size = sizeof...(Types);
};

template <typename Type, typename... Types>
constexpr std::size_t index_in (type_list<Types...>) noexcept
{
    constexpr bool matches[]{std::is_same_v<Type, Types>..., false};
    std::size_t index = 0;

    while (index < sizeof...(Types) && !matches[index])
        ++index;

    return index;
}

// The position of Type in List, or List::size when it is not there.
template <typename Type, typename List>
inline constexpr std::size_t index_of = index_in<Type> (List{});

template <typename Type, typename List>
inline constexpr bool contains = index_of<Type, List> < List::size;

template <typename List, std::size_t Index>
struct at;

template <typename... Types, std::size_t Index>
struct at<type_list<Types...>, Index>
{
    using type = std::tuple_element_t<Index, std::tuple<Types...>>;
};

template <typename List, std::size_t Index>
using at_t = typename at<List, Index>::type;

template <typename... Lists>
struct concat
{
    using type = type_list<>;
};

template <typename... Types>
struct concat<type_list<Types...>>
{
    using type = type_list<Types...>;
};

template <typename... First, typename... Second, typename... Rest>
struct concat<type_list<First...>, type_list<Second...>, Rest...>
    : concat<type_list<First..., Second...>, Rest...>
{
};

template <typename... Lists>
using concat_t = typename concat<Lists...>::type;

// Keeps the first appearance of every type, in order.
template <typename Kept, typename... Types>
struct unique_of
{
    using type = Kept;
};

template <typename... Kept, typename Type, typename... Rest>
struct unique_of<type_list<Kept...>, Type, Rest...>
    : unique_of<std::conditional_t<(std::is_same_v<Type, Kept> || ...), type_list<Kept...>,
                                   type_list<Kept..., Type>>,
                Rest...>
{
};

template <typename List>
struct unique;

template <typename... Types>
struct unique<type_list<Types...>> : unique_of<type_list<>, Types...>
{
};

template <typename List>
using unique_t = typename unique<List>::type;

template <typename List, template <typename> class Keep>
struct filter;

template <typename... Types, template <typename> class Keep>
struct filter<type_list<Types...>, Keep>
{
    using type = concat_t<std::conditional_t<Keep<Types>::value, type_list<Types>, type_list<>>...>;
};

template <typename List, template <typename> class Keep>
using filter_t = typename filter<List, Keep>::type;

template <template <typename...> class Target, typename List>
struct apply;

template <template <typename...> class Target, typename... Types>
struct apply<Target, type_list<Types...>>
{
    using type = Target<Types...>;
};

template <template <typename...> class Target, typename List>
using apply_t = typename apply<Target, List>::type;
} // namespace fsm::detail
