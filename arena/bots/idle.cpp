// idle: answers every observation with the null action.
#include "match/loop.hpp"

namespace {

struct Idle {
    void init(const kavro::GameInfo&) {}
    kavro::Action decide(const kavro::GameInfo&, const kavro::Obs&) { return {}; }
};

}  // namespace

int main() { return kavro::run_bot<Idle>(); }
