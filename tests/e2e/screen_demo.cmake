forms_e2e_test(lumidrome lumidrome.sh $<TARGET_FILE:screen_demo>)
