/* A tiny plug-in for the shared-library tests; built twice with different values. */
int qv_test_plugin_value(void) { return QV_TEST_PLUGIN_VALUE; }
