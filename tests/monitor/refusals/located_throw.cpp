// Compiled once for each REFUSE_ case, each of which must fail with its own
// message; without one it must compile.
#include <tavik/throw.hpp>

void thrower() {
#if defined(REFUSE_FINAL)
  struct closed_error final {};
  TAVIK_THROW(closed_error());
#elif defined(REFUSE_INT)
  TAVIK_THROW(7);
#elif defined(REFUSE_C_STRING)
  TAVIK_THROW("text");
#elif defined(REFUSE_UNION)
  union either {
    int number;
    float fraction;
  };
  TAVIK_THROW(either{1});
#elif defined(REFUSE_AMBIGUOUS)
  struct placed : tavik::exception {};
  struct twice_placed : placed, tavik::exception {};
  TAVIK_THROW(twice_placed());
#elif defined(REFUSE_PRIVATE)
  struct hidden_origin : private tavik::exception {};
  TAVIK_THROW(hidden_origin());
#else
  struct open_error {};
  TAVIK_THROW(open_error());
#endif
}
