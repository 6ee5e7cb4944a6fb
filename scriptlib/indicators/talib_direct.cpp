// The table of direct TA-Lib entry points. Each parameter of an entry point is
// classed by its type (an array input, an option, the begin and count
// pointers, an output array) and filled from TaDirectArgs by its position
// among the parameters of its class, all decided when this file is compiled.
#include "scriptlib/indicators/talib_direct.h"

#include <ta_libc.h>

#include <cstddef>
#include <type_traits>
#include <utility>

namespace scriptlib {

namespace {

enum ParamKind { kInput, kIntegerOption, kTypeOption, kRealOption, kIntegerPointer, kRealOutput };

template <class T>
constexpr ParamKind kindOf();
template <>
constexpr ParamKind kindOf<const double*>() { return kInput; }
template <>
constexpr ParamKind kindOf<int>() { return kIntegerOption; }
template <>
constexpr ParamKind kindOf<TA_MAType>() { return kTypeOption; }
template <>
constexpr ParamKind kindOf<double>() { return kRealOption; }
template <>
constexpr ParamKind kindOf<int*>() { return kIntegerPointer; }
template <>
constexpr ParamKind kindOf<double*>() { return kRealOutput; }

// The parameters of an entry point after start and end.
template <class... P>
struct Shape {
  static constexpr ParamKind kinds[] = {kindOf<P>()...};
  static constexpr int size = sizeof...(P);

  // Parameters of kind k before position i.
  static constexpr int count(int i, ParamKind k) {
    int n = 0;
    for (int j = 0; j < i; j++) n += kinds[j] == k;
    return n;
  }
  static constexpr int options(int i) {
    return count(i, kIntegerOption) + count(i, kTypeOption) + count(i, kRealOption);
  }
  // The first two integer pointers are begin and count; the outputs follow.
  static constexpr int outputs(int i) {
    const int pointers = count(i, kIntegerPointer);
    return count(i, kRealOutput) + (pointers > 2 ? pointers - 2 : 0);
  }
};

template <class T, class S, int I>
T pick(const TaDirectArgs& a, int* begin, int* count) {
  constexpr ParamKind k = kindOf<T>();
  if constexpr (k == kInput) {
    return a.inputs[S::count(I, kInput)];
  } else if constexpr (k == kIntegerOption) {
    return a.options[S::options(I)].integer;
  } else if constexpr (k == kTypeOption) {
    return static_cast<TA_MAType>(a.options[S::options(I)].integer);
  } else if constexpr (k == kRealOption) {
    return a.options[S::options(I)].real;
  } else if constexpr (k == kIntegerPointer) {
    constexpr int n = S::count(I, kIntegerPointer);
    if constexpr (n == 0) return begin;
    else if constexpr (n == 1) return count;
    else return &a.integers[S::outputs(I)];
  } else {
    return &a.reals[S::outputs(I)];
  }
}

template <class... P, std::size_t... I>
int invoke(TA_RetCode (*f)(int, int, P...), const TaDirectArgs& a, int start, int end, int* begin,
           int* count, std::index_sequence<I...>) {
  return f(start, end, pick<P, Shape<P...>, static_cast<int>(I)>(a, begin, count)...);
}

template <class... P, std::size_t... I>
int lookBackOf(int (*f)(P...), const TaOption* options, std::index_sequence<I...>) {
  // Every parameter of a look-back entry is an option, in the call's order.
  (void)options;
  return f(pick<P, Shape<P..., int*>, static_cast<int>(I)>(TaDirectArgs{{}, options, nullptr, nullptr},
                                                           nullptr, nullptr)...);
}

template <class F>
struct Arity;
template <class R, class... A>
struct Arity<R (*)(A...)> {
  static constexpr std::size_t size = sizeof...(A);
};

template <class F>
struct CallShape;
template <class... P>
struct CallShape<TA_RetCode (*)(int, int, P...)> {
  using type = Shape<P...>;
};

template <auto F>
int callDirect(const TaDirectArgs& a, int start, int end, int* begin, int* count) {
  return invoke(F, a, start, end, begin, count, std::make_index_sequence<Arity<decltype(F)>::size - 2>{});
}

template <auto F>
int lookBackDirect(const TaOption* options) {
  return lookBackOf(F, options, std::make_index_sequence<Arity<decltype(F)>::size>{});
}

// F itself when it has the type T, else null.
template <class T, auto F>
constexpr T entryOfType() {
  if constexpr (std::is_same_v<decltype(F), T>)
    return F;
  else
    return nullptr;
}

template <auto F, auto L>
constexpr TaDirect bind() {
  using S = typename CallShape<decltype(F)>::type;
  return {&callDirect<F>, &lookBackDirect<L>, S::count(S::size, kInput), S::options(S::size),
          S::outputs(S::size), entryOfType<TaSeriesPeriodCall, F>(),
          entryOfType<TaHighLowClosePeriodCall, F>()};
}

// In the order of TaFunction.
const TaDirect directs[kTaFunctionCount] = {
#define TAVRO_TA_DIRECT(name) bind<&TA_##name, &TA_##name##_Lookback>(),
#define TAVRO_TA_CANDLE_DIRECT(script, name) TAVRO_TA_DIRECT(name)
    TAVRO_TA_INDICATORS(TAVRO_TA_DIRECT) TAVRO_TA_CANDLES(TAVRO_TA_CANDLE_DIRECT, TAVRO_TA_CANDLE_DIRECT)
#undef TAVRO_TA_DIRECT
#undef TAVRO_TA_CANDLE_DIRECT
};

}  // namespace

const TaDirect& taDirect(TaFunction function) { return directs[function]; }

}  // namespace scriptlib
