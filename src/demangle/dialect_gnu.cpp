// GCC's runtime (libstdc++, also with mingw-w64).
#include "dialect.hpp"

namespace tavik::detail {

demangle_dialect const runtime_dialect = {
    /*nullptr_type=*/"decltype(nullptr)",
    /*return_type_of_local_function=*/false,
    /*braced_closures=*/true,
    /*blank_before_member_array_pointer=*/true,
    /*noexcept_first=*/true,
    /*blank_after_every_return_type=*/false,
    /*qualifiers_before_return_type=*/true,
    /*blank_before_bounds_by_character=*/false,
    /*nested_packs=*/true,
    /*unnamed_type_alone_is_candidate=*/true,
    /*template_params_when_printed=*/true,
    /*closure_parameters_take_modifiers=*/true,
};

}  // namespace tavik::detail
