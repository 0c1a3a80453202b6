namespace vexlo_bench {
class ratio_table;
void register_process_benchmarks(ratio_table&) {}
}
