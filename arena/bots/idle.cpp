// idle: answers every observation with the null action.
#include "match/protocol.hpp"

namespace {

struct Idle {
    void init(const kavro::GameInfo&) {}
    kavro::Action decide(const kavro::Obs&) { return {}; }
};

}  // namespace

int main() { return kavro::run_bot<Idle>(); }
