/* A tiny plug-in for the shared-library tests; built twice with different values, and once calling a function
   that no library defines, which only a lazy load would accept. */
#ifdef QV_TEST_PLUGIN_UNRESOLVED
int qv_test_plugin_nowhere(void);
int qv_test_plugin_value(void) { return qv_test_plugin_nowhere(); }
#else
int qv_test_plugin_value(void) { return QV_TEST_PLUGIN_VALUE; }
#endif
