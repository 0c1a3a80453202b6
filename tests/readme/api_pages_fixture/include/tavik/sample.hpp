// A header whose page in ../docs/api/ leaves out some of its names and
// invents one, for the API pages' check to refuse.
#ifndef TAVIK_SAMPLE_HPP
#define TAVIK_SAMPLE_HPP

namespace tavik {
namespace detail {

int hidden_helper();

}  // namespace detail

struct widget {
  int documented_member;
  int forgotten_member;
  int forgotten_function() const;

 private:
  int private_member_;
};

int documented_function();
int forgotten_free_function();

}  // namespace tavik

#define TAVIK_SAMPLE_MACRO 1

#endif
