forms_e2e_test(drivette drivette.sh $<TARGET_FILE:short_track_car>)
